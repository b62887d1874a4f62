// SPDX-License-Identifier: MIT
// The Open Sound Control port of qel-host view --osc: a UDP socket on every interface, read on
// the window's thread between frames, each message read whole (view/osc_addresses.h) and kept
// as the latest value of its address until the frame loop applies it (view/osc_apply.h). A
// refused message is one line on the error stream and changes nothing.
//
// Keeping only the latest value of each address bounds what a flood costs: the socket is read
// a bounded number of messages a frame, and a frame then applies each address at most once,
// however many messages came for it.
//
// Thread: the one that made it, for every call; no thread of its own.
// Owns: the liblo server and its socket.
// Throws: the constructor throws qel_failure (file: a failure while working, as a file that
//   cannot be written) when the port cannot be opened,
//   naming it and liblo's reason.
#pragma once

#include "view/osc_addresses.h"

#include <lo/lo.h>

#include <cstddef>
#include <iosfwd>
#include <string>
#include <vector>

// What the messages since the last apply asked for: the latest value of each address, and the
// pause toggles after it.
struct qel_osc_changes {
    struct slot {
        bool set = false;
        qel_osc_message message;
    };
    std::vector<slot> slots;        // one an address, in the table's order
    int pause_toggles = 0;          // /qel/pause without an argument, after the slot's value
    bool any = false;

    explicit qel_osc_changes(std::size_t addresses) : slots(addresses) {}
    void record(const qel_osc_message& message, qel_osc_kind kind);
    void clear();
};

class qel_osc_receiver {
public:
    // `port` 0: any free port (port() says which). The addresses must outlive the receiver.
    qel_osc_receiver(int port, const std::vector<qel_osc_address>& addresses, std::ostream& errors);
    ~qel_osc_receiver();

    qel_osc_receiver(const qel_osc_receiver&) = delete;
    qel_osc_receiver& operator=(const qel_osc_receiver&) = delete;

    int port() const;
    // Reads the messages waiting, at most `most`, into `changes`; waits up to `wait_ms` for the
    // first one (0: not at all). Returns how many were read, refused ones included.
    std::size_t receive(qel_osc_changes& changes, std::size_t most, int wait_ms = 0);

private:
    static int on_message(const char* path, const char* types, lo_arg** argv, int argc, lo_message message,
                          void* self);

    const std::vector<qel_osc_address>& addresses_;
    std::ostream& errors_;
    lo_server server_ = nullptr;
    qel_osc_changes* changes_ = nullptr;   // during receive()
};
