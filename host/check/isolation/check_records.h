// SPDX-License-Identifier: MIT
// The records a test's processes send qel-host over the report pipe, one a line:
// the run's token, a kind letter, a space and the text.
//
// Kinds: from the test's process, s (the step it is at), d (a detail), p, w or f (the verdict:
// pass, warn, fail, with its message); from its keeper (see test_keeper.h), x (how the test's
// process ended: its wait status, peak resident KiB and peak address space KiB) and l (what
// it left running: a count, a space, the processes); from the test's process dying of a
// signal, m (its peak address space KiB, see fault_address_space.h). A line that does not start with the token is dropped: check guards
// against faults, not malice, but a plug-in that writes a result line into whatever pipe it
// finds is not taken at its word.
//
// Thread: the caller's; each process sends its own records.
// Throws: nothing of its own: a record is dropped when the reader has gone.
#pragma once

#include <string>
#include <vector>

struct qel_child_report {
    std::string step;
    char final_kind = 0;   // 'p', 'w' or 'f' once the test has reported
    std::string final_message;
    std::vector<std::string> details;
    bool ended = false;    // an x record came
    int wait_status = 0;
    long peak_resident_kib = 0;
    long peak_address_space_kib = 0;   // the most seen or said while it ran; 0: unknown
    int leftovers = 0;
    std::string leftover_text;
};

// 32 hex digits from the kernel's random source, new for each test.
std::string qel_new_report_token();

// One record, written whole (a line break in the text becomes a space). Nothing is reported
// when the reader has gone.
void qel_send_record(int fd, const std::string& token, char kind, const std::string& text);

// Takes the whole lines of `pending` into `report`, leaving a partial last line there.
void qel_take_records(std::string& pending, const std::string& token, qel_child_report& report);
