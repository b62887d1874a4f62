// SPDX-License-Identifier: MIT
#include "view/osc_receiver.h"

#include "loading/text_string.h"
#include "qel_failure.h"

#include <sys/socket.h>

#include <ostream>
#include <string>

namespace {

// liblo's error callback takes no user data: the reason a server could not be made is kept
// here, on the thread that makes it, for the failure that names it.
thread_local std::string last_liblo_error;

void keep_liblo_error(int number, const char* message, const char* where)
{
    last_liblo_error = std::string(message != nullptr ? message : "unknown error") + " (" + std::to_string(number)
                       + (where != nullptr ? std::string(", ") + where : std::string()) + ")";
}

} // namespace

void qel_osc_changes::record(const qel_osc_message& message, qel_osc_kind kind)
{
    any = true;
    if (kind == qel_osc_kind::pause && !message.has_argument) {
        ++pause_toggles;
        return;
    }
    slot& s = slots[message.address];
    s.set = true;
    // Assigned member by member so that a file name's storage is reused, not made anew.
    s.message.address = message.address;
    s.message.has_argument = message.has_argument;
    s.message.numbers = message.numbers;
    s.message.file.assign(message.file);
    // A value given after toggles replaces them.
    if (kind == qel_osc_kind::pause)
        pause_toggles = 0;
}

void qel_osc_changes::clear()
{
    for (slot& s : slots)
        s.set = false;
    pause_toggles = 0;
    any = false;
}

qel_osc_receiver::qel_osc_receiver(int port, const std::vector<qel_osc_address>& addresses, std::ostream& errors)
    : addresses_(addresses), errors_(errors)
{
    last_liblo_error.clear();
    const std::string port_text = std::to_string(port);
    server_ = lo_server_new_with_proto(port == 0 ? nullptr : port_text.c_str(), LO_UDP, keep_liblo_error);
    if (server_ == nullptr)
        qel_fail(qel_failure_kind::file, "--osc " + port_text + ": cannot listen on UDP port " + port_text + ": "
                                                    + (last_liblo_error.empty() ? "liblo gave no reason" : last_liblo_error));
    // Room in the socket for a few frames of a flood, read between frames; beyond it the
    // kernel drops datagrams, as UDP may.
    const int buffer_bytes = 1 << 20;
    setsockopt(lo_server_get_socket_fd(server_), SOL_SOCKET, SO_RCVBUF, &buffer_bytes, sizeof buffer_bytes);
    // Every address, every type: the table decides, so that a refusal can say why.
    lo_server_add_method(server_, nullptr, nullptr, on_message, this);
}

qel_osc_receiver::~qel_osc_receiver()
{
    lo_server_free(server_);
}

int qel_osc_receiver::port() const
{
    return lo_server_get_port(server_);
}

std::size_t qel_osc_receiver::receive(qel_osc_changes& changes, std::size_t most, int wait_ms)
{
    changes_ = &changes;
    std::size_t read = 0;
    while (read < most && lo_server_recv_noblock(server_, read == 0 ? wait_ms : 0) > 0)
        ++read;
    changes_ = nullptr;
    return read;
}

int qel_osc_receiver::on_message(const char* path, const char* types, lo_arg** argv, int, lo_message, void* self)
{
    auto& receiver = *static_cast<qel_osc_receiver*>(self);
    qel_osc_message message;
    const std::string refusal = qel_osc_read(receiver.addresses_, path, types, argv, message);
    if (!refusal.empty())
        // What was sent is the sender's: shown printable, so that it makes one line.
        receiver.errors_ << "qel-host: osc: " << qel_printable(refusal) << "; ignored\n" << std::flush;
    else if (receiver.changes_ != nullptr)
        receiver.changes_->record(message, receiver.addresses_[message.address].kind);
    // Handled: liblo offers it to no other method.
    return 0;
}
