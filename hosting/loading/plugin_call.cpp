// SPDX-License-Identifier: MIT
#include "loading/plugin_call.h"

#include "qel_failure.h"

#include <cxxabi.h>

#include <atomic>
#include <cstdlib>
#include <exception>
#include <memory>
#include <new>
#include <typeinfo>

namespace {

// Keeps a process-wide record of the plug-in call now running and turns what such a call throws
// into a failure. Each scope swaps its call and owner into the shared atomics and holds the
// earlier pair itself, so nested calls unwind like a stack. The observer hears of a change after
// the atomics have it.
std::atomic<bool> recording{false};
std::atomic<const char*> call_in_progress{nullptr};
std::atomic<const char*> call_owner{nullptr};
std::atomic<qel_plugin_call_observer> observer_of_calls{nullptr};
static_assert(std::atomic<const char*>::is_always_lock_free, "the record is read from signal handlers");

} // namespace

std::string qel_current_exception_type()
{
    const std::type_info* type = abi::__cxa_current_exception_type();
    if (type == nullptr)
        return "of unknown type";
    int status = 0;
    // The demangled name comes from malloc, hence std::free as the deleter; if demangling fails,
    // the raw name is returned instead.
    const std::unique_ptr<char, void (*)(void*)> readable(abi::__cxa_demangle(type->name(), nullptr, nullptr, &status),
                                                          std::free);
    return status == 0 && readable ? readable.get() : type->name();
}

void qel_record_plugin_calls()
{
    recording.store(true);
}

void qel_observe_plugin_calls(qel_plugin_call_observer observer)
{
    observer_of_calls.store(observer);
}

const char* qel_plugin_call_in_progress()
{
    return call_in_progress.load();
}

const char* qel_plugin_call_owner()
{
    return call_owner.load();
}

qel_plugin_call_scope::qel_plugin_call_scope(const char* call, const char* owner) noexcept
{
    if (!recording.load(std::memory_order_relaxed))
        return;
    // Remembered per scope, so that one built before recording was turned on restores nothing when
    // it ends.
    recorded_ = true;
    // Owner goes in before call, and the destructor takes them out in reverse: a signal handler
    // interrupting this thread that finds an outermost call also finds its owner.
    previous_owner_ = call_owner.exchange(owner);
    previous_call_ = call_in_progress.exchange(call);
    if (const qel_plugin_call_observer observer = observer_of_calls.load(std::memory_order_relaxed))
        observer(call, owner);
}

qel_plugin_call_scope::~qel_plugin_call_scope()
{
    if (!recorded_)
        return;
    call_in_progress.store(previous_call_);
    call_owner.store(previous_owner_);
    // Leaving an inner call reports the outer pair again; leaving the outermost one reports two
    // nulls.
    if (const qel_plugin_call_observer observer = observer_of_calls.load(std::memory_order_relaxed))
        observer(previous_call_, previous_owner_);
}

void qel_rethrow_plugin_exception(const std::string& owner, const char* call)
{
    const std::string type = qel_current_exception_type();
    const std::string head = owner + ": " + call;
    try {
        // Rethrown only to sort it by type; without an exception being handled, this would end in
        // std::terminate.
        throw;
    } catch (const std::bad_alloc&) {
        // The bad_alloc goes along, nested, for a front end that tells running out of memory
        // from other faults (check, under its memory limit).
        std::throw_with_nested(qel_failure(qel_failure_kind::plugin, head + " ran out of memory (" + type + ")"));
    } catch (const std::exception& thrown) {
        qel_fail(qel_failure_kind::plugin, head + " threw an exception (" + type + "): " + thrown.what());
    } catch (...) {
        qel_fail(qel_failure_kind::plugin, head + " threw an exception (" + type + ")");
    }
}
