// SPDX-License-Identifier: MIT
#include "output/unfinished_run.h"

#include "loading/plugin_call.h"
#include "output/run_leftovers.h"
#include "watch/watch_page.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>

namespace {

// Set only while a guard lives, and read by the exit handler on whichever thread called exit(),
// hence atomic.
std::atomic<bool> run_in_progress{false};
// An on_exit handler cannot be taken off again, so later guards reuse the one registered. A failed
// registration leaves this false and the next guard tries again.
bool exit_handler_registered = false;

// A line built in a fixed buffer: nothing here may allocate or take a lock.
class fixed_line {
public:
    // Null text adds nothing, and what does not fit in the buffer is dropped.
    void add(const char* text)
    {
        for (; text != nullptr && *text != '\0' && used_ < sizeof text_; ++text)
            text_[used_++] = *text;
    }
    void add(int number)
    {
        char digits[12];
        int count = 0;
        // Negated as unsigned, since the lowest int has no positive counterpart. The digits then
        // come out last first (305 is stored as 5, 0, 3) and are copied backwards.
        unsigned value = number < 0 ? 0u - unsigned(number) : unsigned(number);
        do {
            digits[count++] = char('0' + value % 10);
            value /= 10;
        } while (value != 0);
        if (number < 0)
            add("-");
        while (count > 0 && used_ < sizeof text_)
            text_[used_++] = digits[--count];
    }
    void write_out()
    {
        // A full buffer may have lost the newline at its end, so its last character gives way to
        // one.
        if (used_ == sizeof text_)
            text_[used_ - 1] = '\n';
        std::size_t done = 0;
        // write(2) may take only part of the line; the loop sends the rest.
        while (done < used_) {
            const ssize_t wrote = ::write(STDERR_FILENO, text_ + done, used_ - done);
            if (wrote <= 0)
                return;
            done += std::size_t(wrote);
        }
    }

private:
    char text_[1024];
    std::size_t used_ = 0;
};

// Returning lets an ordinary exit go on; _exit() ends the process here, with no further handlers
// or static destructors run.
void on_process_exit(int status, void*)
{
    if (!run_in_progress.load())
        return;
    // A watched worker's supervisor says it: no other handler is to run under the run's threads.
    if (qel_watched()) {
        qel_take_back_leftovers();
        ::_exit(status);
    }
    const char* cause = qel_plugin_call_in_progress() != nullptr ? "the plug-in ended the process (exit status #)"
                                                                  : "the process was ended (exit status #) outside any plug-in call";
    qel_write_unfinished_run_line(cause, status);
    // Destructors do not run on this way out: the outputs' temporaries go here.
    qel_take_back_leftovers();
    ::_exit(1);
}

} // namespace

qel_unfinished_run_guard::qel_unfinished_run_guard()
{
    qel_record_plugin_calls();
    if (!exit_handler_registered)
        exit_handler_registered = ::on_exit(on_process_exit, nullptr) == 0;
    // Set last, once calls are being recorded and the handler has been registered.
    run_in_progress.store(true);
}

qel_unfinished_run_guard::~qel_unfinished_run_guard()
{
    run_in_progress.store(false);
}

void qel_write_unfinished_run_line(const char* cause, int number)
{
    fixed_line line;
    line.add("qel-host: ");
    // `cause` must not be null. With number 3, "exit status #)" becomes "exit status 3)"; the text
    // after the first '#' is added whole, so a later '#' stays as it is.
    for (const char* c = cause; *c != '\0'; ++c) {
        if (*c == '#') {
            line.add(number);
            line.add(c + 1);
            break;
        }
        const char one[2] = {*c, '\0'};
        line.add(one);
    }
    if (const char* call = qel_plugin_call_in_progress(); call != nullptr) {
        line.add(" during ");
        line.add(call);
        if (const char* owner = qel_plugin_call_owner(); owner != nullptr) {
            line.add(" (");
            line.add(owner);
            line.add(")");
        }
    }
    line.add("; the run did not finish\n");
    line.write_out();
}
