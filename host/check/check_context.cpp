#include "check/check_context.h"

#include <unistd.h>

#include <cerrno>

qel_check_context::qel_check_context(const qel_check_settings& settings, std::int32_t module_index, int report_fd)
    : settings_(settings), module_index_(module_index), fd_(report_fd)
{
}

long qel_check_context::scaled(long at1, long at5, long at10) const
{
    const int s = settings_.strictness;
    if (s <= 5)
        return at1 + (at5 - at1) * (s - 1) / 4;
    return at5 + (at10 - at5) * (s - 5) / 5;
}

// One record a line: a kind letter, then the text with its line breaks made spaces, so that
// nothing a plug-in puts in a text can forge a record.
void qel_check_context::send(char kind, const std::string& text)
{
    std::string record(1, kind);
    record += ' ';
    for (const char c : text)
        record += (c == '\n' || c == '\r') ? ' ' : c;
    record += '\n';
    const char* data = record.data();
    std::size_t left = record.size();
    while (left > 0) {
        const ssize_t written = ::write(fd_, data, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;   // the parent has gone; nobody is left to tell
        data += written;
        left -= std::size_t(written);
    }
}

void qel_check_context::step(const std::string& what) { send('s', what); }
void qel_check_context::detail(const std::string& line) { send('d', line); }

void qel_check_context::warn(const std::string& why)
{
    // The first warning is the check's message: it says more than a passing figure. Later
    // ones are details.
    if (warned_)
        send('d', "warning: " + why);
    else
        message_ = why;
    warned_ = true;
}

void qel_check_context::pass(const std::string& message)
{
    if (!warned_)
        message_ = message;
    else
        send('d', message);
}

void qel_check_context::fail(const std::string& why)
{
    throw qel_check_failed(why);
}

void qel_check_context::finish_passed()
{
    send(warned_ ? 'w' : 'p', message_);
}

void qel_check_context::finish_failed(const std::string& why)
{
    send('f', why);
}
