// SPDX-License-Identifier: MIT
#include "check/isolation/check_records.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>

// Carries a test's reports over a pipe as lines of text and folds them into one qel_child_report
// on the reading side. The token is made before the fork, so sender and reader hold the same one.
// The reader calls qel_take_records after each read with the same pending string, and the report
// builds up over those calls: the step is overwritten, details are appended, the first verdict is
// kept and the address space peak only rises.
std::string qel_new_report_token()
{
    unsigned char bytes[16] = {};
    std::size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += std::size_t(n);
    }
    if (got < sizeof bytes) {
        // No random source: still not a constant a plug-in could write blindly.
        const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
        // XOR keeps whatever random bytes did arrive and mixes the clock and process id over them.
        for (std::size_t i = 0; i < sizeof bytes; ++i)
            bytes[i] ^= static_cast<unsigned char>((now >> (i % 8 * 8)) ^ (::getpid() >> (i % 4 * 8)));
    }
    std::string token;
    char hex[3];
    for (const unsigned char b : bytes) {
        std::snprintf(hex, sizeof hex, "%02x", unsigned(b));
        token += hex;
    }
    return token;
}

void qel_send_record(int fd, const std::string& token, char kind, const std::string& text)
{
    std::string record = token;
    record += kind;
    record += ' ';
    for (const char c : text)
        record += (c == '\n' || c == '\r') ? ' ' : c;
    record += '\n';
    const char* data = record.data();
    std::size_t left = record.size();
    while (left > 0) {
        // A pipe may take only part of a record, so the rest is sent from where the last write
        // stopped.
        const ssize_t written = ::write(fd, data, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;   // the parent has gone; nobody is left to tell
        data += written;
        left -= std::size_t(written);
    }
}

namespace {

void take_record(char kind, const std::string& text, qel_child_report& report)
{
    switch (kind) {
    case 's': report.step = text; break;
    case 'd': report.details.push_back(text); break;
    case 'p':
    case 'w':
    case 'f':
        // The first verdict stands: the test reports once.
        if (report.final_kind == 0) {
            report.final_kind = kind;
            report.final_message = text;
        }
        break;
    case 'x': {
        long address_space_kib = 0;
        // The wait status alone is enough to mark the end; a figure that is missing leaves its
        // earlier value, and the zero above cannot lower the peak.
        if (std::sscanf(text.c_str(), "%d %ld %ld", &report.wait_status, &report.peak_resident_kib, &address_space_kib)
            >= 1)
            report.ended = true;
        report.peak_address_space_kib = std::max(report.peak_address_space_kib, address_space_kib);
        break;
    }
    case 'm':
        report.peak_address_space_kib = std::max(report.peak_address_space_kib, std::atol(text.c_str()));
        break;
    case 'l': {
        const std::size_t space = text.find(' ');
        // "2 a, b" adds 2 and leaves "a, b" as the text; a further record adds to the count but
        // replaces the text.
        report.leftovers += std::atoi(text.c_str());
        report.leftover_text = space == std::string::npos ? text : text.substr(space + 1);
        break;
    }
    default: break;
    }
}

} // namespace

void qel_take_records(std::string& pending, const std::string& token, qel_child_report& report)
{
    std::size_t end;
    while ((end = pending.find('\n')) != std::string::npos) {
        const std::string line = pending.substr(0, end);
        pending.erase(0, end + 1);
        // With a 32-digit token the kind is at index 32, the space at 33, and the shortest line
        // taken has 34 characters and an empty text. The size test comes first, so the index stays
        // in range.
        if (line.size() < token.size() + 2 || line.compare(0, token.size(), token) != 0
            || line[token.size() + 1] != ' ')
            continue;
        take_record(line[token.size()], line.substr(token.size() + 2), report);
    }
}
