// SPDX-License-Identifier: MIT
// A call into a plug-in's code: what it threw becomes a qel_failure naming the call, and which
// call is in progress is on record for messages written where nothing else can run (a signal
// handler, an exit handler), when a call never returned or ended the process itself.
//
// The record is process-wide and kept only once a front end asks for it with
// qel_record_plugin_calls(): qel-host drives its modules on one thread; a bridge, whose
// instances render on threads of their own, leaves it off, so its instances share nothing.
//
// Thread: qel_call_plugin on the thread making the call; the record is read from any thread or
//   signal handler (lock-free atomics: async-signal-safe).
// Throws: qel_call_plugin throws qel_failure (plugin) for whatever the call threw, naming the
//   call and the exception's type; nothing is allocated unless something was thrown.
#pragma once

#include <string>

// From now on each qel_call_plugin is on record while it runs.
void qel_record_plugin_calls();

// The call in progress ("prepare") and whose ("PLUGIN: module N"), or null when none is.
const char* qel_plugin_call_in_progress();
const char* qel_plugin_call_owner();

// Told of every change of the record, on the thread making the call, with the call now in
// progress (both null when none is): a front end that keeps the record outside this process
// (qel-host's watched worker) copies it there. Set once, before the first recorded call.
using qel_plugin_call_observer = void (*)(const char* call, const char* owner) noexcept;
void qel_observe_plugin_calls(qel_plugin_call_observer observer);

// Puts a call on record for its lifetime (when recording is on); the previous one comes back.
class qel_plugin_call_scope {
public:
    qel_plugin_call_scope(const char* call, const char* owner) noexcept;
    ~qel_plugin_call_scope();

    qel_plugin_call_scope(const qel_plugin_call_scope&) = delete;
    qel_plugin_call_scope& operator=(const qel_plugin_call_scope&) = delete;

private:
    const char* previous_call_ = nullptr;
    const char* previous_owner_ = nullptr;
    bool recorded_ = false;
};

// Inside a catch block: the type of the exception being handled, as its source spells it
// ("int", "std::runtime_error"), or "of unknown type".
std::string qel_current_exception_type();

// Inside a catch block: throws the exception being handled as a qel_failure (plugin),
// "OWNER: CALL threw an exception (TYPE): WHAT"; a std::bad_alloc as "OWNER: CALL ran out of
// memory (TYPE)", with the bad_alloc nested in it (std::rethrow_if_nested finds it).
[[noreturn]] void qel_rethrow_plugin_exception(const std::string& owner, const char* call);

// Runs `body`, the call `call` into the plug-in of `owner` (a label such as the session's).
template <typename Body>
decltype(auto) qel_call_plugin(const char* call, const std::string& owner, Body&& body)
{
    qel_plugin_call_scope scope(call, owner.c_str());
    try {
        return body();
    } catch (...) {
        qel_rethrow_plugin_exception(owner, call);
    }
}
