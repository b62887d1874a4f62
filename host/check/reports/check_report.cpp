// SPDX-License-Identifier: MIT
#include "check/reports/check_report.h"

#include "loading/text_string.h"
#include "output/output_file.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <sstream>
#include <string_view>

int qel_check_run::count(qel_check_verdict verdict) const
{
    int n = 0;
    for (const auto& result : results)
        n += result.verdict == verdict ? 1 : 0;
    return n;
}

namespace {

bool several_modules(const qel_check_run& run)
{
    return run.modules.size() > 1;
}

std::string totals(const qel_check_run& run)
{
    char text[160];
    std::snprintf(text, sizeof text, "%d passed, %d warned, %d failed, %d skipped in %.1f s", run.count(qel_check_verdict::pass),
                  run.count(qel_check_verdict::warn), run.count(qel_check_verdict::fail),
                  run.count(qel_check_verdict::skipped), run.seconds);
    return text;
}

// Texts from a plug-in are shown as printable ASCII, so that nothing it writes reaches a
// terminal as a control sequence. A check that quotes a plug-in's text has made it printable
// already ("\x1b"): such an escape is shown as it is, not escaped a second time.
std::string shown(const std::string& text)
{
    const auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' && hex(text[i + 2]) && hex(text[i + 3])) {
            out.append(text, i, 4);
            i += 3;
        } else {
            out += qel_printable(std::string(1, text[i]));
        }
    }
    return out;
}

// The length of the UTF-8 sequence that starts text[at] (1 to 4), or 0 when the bytes there are
// not UTF-8 (a stray continuation byte, a sequence cut short, an overlong form, a surrogate, a
// code point beyond U+10FFFF). Plug-ins are free to hand over any bytes.
std::size_t utf8_length(const std::string& text, std::size_t at)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    unsigned code = 0;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
        code = lead & 0x1fu;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        code = lead & 0x0fu;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        code = lead & 0x07u;
    } else {
        return 0;
    }
    if (text.size() - at < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xc0u) != 0x80u)
            return 0;
        code = (code << 6) | (byte(at + i) & 0x3fu);
    }
    const unsigned smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < smallest[length] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
        return 0;
    return length;
}

// What a byte that is not UTF-8 becomes in the JSON and XML reports: U+FFFD, the replacement
// character, so that the files are valid UTF-8 whatever a plug-in wrote.
constexpr char replacement_character[] = "\xef\xbf\xbd";

// A plug-in's text walked character by character: each ASCII byte goes to `ascii`, each longer
// UTF-8 sequence to `sequence`, and each byte that is not UTF-8 becomes U+FFFD.
template <class Ascii, class Sequence>
std::string escaped(const std::string& text, Ascii ascii, Sequence sequence)
{
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = utf8_length(text, i);
        if (length == 0) {
            out += replacement_character;
            ++i;
        } else if (length == 1) {
            ascii(out, static_cast<unsigned char>(text[i]));
            ++i;
        } else {
            sequence(out, std::string_view(text).substr(i, length));
            i += length;
        }
    }
    return out;
}

// UTF-8 passes through; quotes, backslashes and control characters are escaped.
std::string json_string(const std::string& text)
{
    const auto ascii = [](std::string& out, unsigned char c) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20 || c == 0x7f) {
                char code[8];
                std::snprintf(code, sizeof code, "\\u%04x", unsigned(c));
                out += code;
            } else {
                out += char(c);
            }
        }
    };
    return "\"" + escaped(text, ascii, [](std::string& out, std::string_view sequence) { out += sequence; }) + "\"";
}

// XML text and attribute values. UTF-8 passes through; line breaks and tabs are written as
// character references, which an attribute value keeps (a literal one becomes a space there);
// the control characters and the two code points XML 1.0 cannot hold become '?'.
std::string xml_text(const std::string& text)
{
    const auto ascii = [](std::string& out, unsigned char c) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        case '\n': out += "&#10;"; break;
        case '\t': out += "&#9;"; break;
        case '\r': out += "&#13;"; break;
        default: out += c < 0x20 ? '?' : char(c);
        }
    };
    const auto sequence = [](std::string& out, std::string_view sequence) {
        // U+FFFE and U+FFFF: EF BF BE and EF BF BF.
        const bool non_character = sequence == "\xef\xbf\xbe" || sequence == "\xef\xbf\xbf";
        if (non_character)
            out += '?';
        else
            out += sequence;
    };
    return escaped(text, ascii, sequence);
}

void write_file(const std::string& path, const std::string& contents, const std::string& label, bool overwrite)
{
    qel_output_file::settings how;
    how.replace_existing = overwrite;
    qel_write_output_file(path, contents.data(), contents.size(), label + " " + path, how);
}

std::string seconds_text(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", seconds);
    return text;
}

} // namespace

void qel_write_check_table(std::ostream& out, const qel_check_run& run, bool all_details)
{
    std::size_t width = 4;
    for (const auto& result : run.results)
        width = std::max(width, result.display_name(several_modules(run)).size());
    char line[256];
    std::snprintf(line, sizeof line, "%-*s  %-7s  %s\n", int(width), "test", "verdict", "why");
    out << line;
    for (const auto& result : run.results) {
        std::snprintf(line, sizeof line, "%-*s  %-7s  ", int(width), result.display_name(several_modules(run)).c_str(),
                      qel_verdict_word(result.verdict));
        out << line << shown(result.message) << "\n";
        const bool show = all_details || result.verdict == qel_check_verdict::warn || result.verdict == qel_check_verdict::fail;
        if (show)
            for (const auto& detail : result.details)
                out << std::string(width + 2, ' ') << "  " << shown(detail) << "\n";
    }
    out << "\n" << totals(run) << "\n";
}

void qel_write_check_json(const std::string& path, const qel_check_run& run, bool overwrite)
{
    std::ostringstream out;
    out << "{\n  \"plugin\": " << json_string(run.plugin_path) << ",\n  \"strictness\": " << run.strictness
        << ",\n  \"seed\": " << run.seed << ",\n  \"modules\": [";
    for (std::size_t i = 0; i < run.modules.size(); ++i)
        out << (i ? ", " : "") << run.modules[i];
    out << "],\n  \"summary\": {\"pass\": " << run.count(qel_check_verdict::pass)
        << ", \"warn\": " << run.count(qel_check_verdict::warn) << ", \"fail\": " << run.count(qel_check_verdict::fail)
        << ", \"skipped\": " << run.count(qel_check_verdict::skipped) << ", \"seconds\": " << seconds_text(run.seconds)
        << "},\n  \"results\": [";
    for (std::size_t i = 0; i < run.results.size(); ++i) {
        const auto& r = run.results[i];
        out << (i ? "," : "") << "\n    {\"name\": " << json_string(r.name) << ", \"group\": " << json_string(r.group)
            << ", \"module\": ";
        if (r.module < 0)
            out << "null";
        else
            out << r.module;
        out << ", \"verdict\": " << json_string(qel_verdict_word(r.verdict)) << ", \"message\": " << json_string(r.message)
            << ", \"seconds\": " << seconds_text(r.seconds) << ", \"details\": [";
        for (std::size_t d = 0; d < r.details.size(); ++d)
            out << (d ? ", " : "") << json_string(r.details[d]);
        out << "]}";
    }
    out << "\n  ]\n}\n";
    write_file(path, out.str(), "--json", overwrite);
}

namespace {

// A test's warnings: its message when it warned, then every later one, which it reported as
// a detail ("warning: ...").
std::vector<std::string> warnings_of(const qel_check_result& r)
{
    std::vector<std::string> found;
    if (r.verdict != qel_check_verdict::warn)
        return found;
    found.push_back(r.message);
    constexpr std::string_view later = "warning: ";
    for (const auto& detail : r.details)
        if (detail.starts_with(later))
            found.push_back(detail.substr(later.size()));
    return found;
}

} // namespace

void qel_write_check_junit(const std::string& path, const qel_check_run& run, bool overwrite)
{
    // One suite per group, in the order the groups first appear.
    std::vector<std::string> groups;
    for (const auto& r : run.results)
        if (std::find(groups.begin(), groups.end(), r.group) == groups.end())
            groups.push_back(r.group);
    std::ostringstream out;
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out << "<testsuites name=\"qel-host check " << xml_text(run.plugin_path) << "\" tests=\"" << run.results.size()
        << "\" failures=\"" << run.count(qel_check_verdict::fail) << "\" errors=\"0\" skipped=\""
        << run.count(qel_check_verdict::skipped) << "\" warnings=\"" << run.count(qel_check_verdict::warn)
        << "\" time=\"" << seconds_text(run.seconds) << "\">\n";
    for (const auto& group : groups) {
        int tests = 0, failures = 0, skipped = 0, warned = 0;
        double seconds = 0.0;
        for (const auto& r : run.results)
            if (r.group == group) {
                ++tests;
                failures += r.verdict == qel_check_verdict::fail ? 1 : 0;
                skipped += r.verdict == qel_check_verdict::skipped ? 1 : 0;
                warned += r.verdict == qel_check_verdict::warn ? 1 : 0;
                seconds += r.seconds;
            }
        // JUnit has no warning: the count is an attribute CI pages that know it show, and a
        // property of the suite for those that list properties.
        out << "  <testsuite name=\"" << xml_text(group) << "\" tests=\"" << tests << "\" failures=\"" << failures
            << "\" errors=\"0\" skipped=\"" << skipped << "\" warnings=\"" << warned << "\" time=\""
            << seconds_text(seconds) << "\">\n";
        out << "    <properties>\n      <property name=\"warnings\" value=\"" << warned << "\"/>\n    </properties>\n";
        for (const auto& r : run.results) {
            if (r.group != group)
                continue;
            out << "    <testcase classname=\"" << xml_text(group) << "\" name=\""
                << xml_text(r.display_name(several_modules(run))) << "\" time=\"" << seconds_text(r.seconds) << "\"";
            std::string body;
            const std::vector<std::string> warnings = warnings_of(r);
            // Each warning a property and a line of the test's standard error, which CI pages
            // show beside the test, as they do a failure's message.
            if (!warnings.empty()) {
                body += "      <properties>\n";
                for (const auto& warning : warnings)
                    body += "        <property name=\"warning\" value=\"" + xml_text(warning) + "\"/>\n";
                body += "      </properties>\n";
            }
            if (r.verdict == qel_check_verdict::fail)
                body += "      <failure message=\"" + xml_text(r.message) + "\"/>\n";
            else if (r.verdict == qel_check_verdict::skipped)
                body += "      <skipped message=\"" + xml_text(r.message) + "\"/>\n";
            std::string output;
            for (const auto& detail : r.details)
                output += detail + "\n";
            if (!output.empty())
                body += "      <system-out>" + xml_text(output) + "</system-out>\n";
            std::string errors;
            for (const auto& warning : warnings)
                errors += "warning: " + warning + "\n";
            if (!errors.empty())
                body += "      <system-err>" + xml_text(errors) + "</system-err>\n";
            if (body.empty())
                out << "/>\n";
            else
                out << ">\n" << body << "    </testcase>\n";
        }
        out << "  </testsuite>\n";
    }
    out << "</testsuites>\n";
    write_file(path, out.str(), "--junit", overwrite);
}
