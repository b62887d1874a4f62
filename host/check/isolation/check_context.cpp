// SPDX-License-Identifier: MIT
#include "check/isolation/check_context.h"

#include "check/isolation/check_records.h"

#include <utility>

qel_check_context::qel_check_context(const qel_check_settings& settings, std::int32_t module_index, int report_fd,
                                     std::string token)
    : settings_(settings), module_index_(module_index), fd_(report_fd), token_(std::move(token))
{
}

long qel_check_context::scaled(long at1, long at5, long at10) const
{
    const int s = settings_.strictness;
    if (s <= 5)
        return at1 + (at5 - at1) * (s - 1) / 4;
    return at5 + (at10 - at5) * (s - 5) / 5;
}

// One record a line, its line breaks made spaces, so that nothing a plug-in puts in a text can
// forge a record.
void qel_check_context::send(char kind, const std::string& text)
{
    qel_send_record(fd_, token_, kind, text);
}

void qel_check_context::step(const std::string& what)
{
    step_ = what;
    send('s', what);
}

std::string qel_check_context::during() const
{
    return step_.empty() ? std::string() : " during: " + step_;
}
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
    done();
}

void qel_check_context::done()
{
    conclude(warned_ ? 'w' : 'p', message_, true);
}

void qel_check_context::fail(const std::string& why)
{
    conclude('f', why, true);
    throw qel_check_failed(why);
}

void qel_check_context::conclude(char kind, const std::string& message, bool before_tear_down)
{
    if (concluded_)
        return;
    concluded_ = true;
    send(kind, message);
    if (before_tear_down)
        step("destroy (the check's module, its parameters, textures and GL context)");
}

void qel_check_context::finish_passed()
{
    conclude(warned_ ? 'w' : 'p', message_, false);
}

void qel_check_context::finish_failed(const std::string& why)
{
    conclude('f', why, false);
}
