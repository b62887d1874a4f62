/*
 * Turns a finished check run into three reports: a table on a stream for a person to read, a JSON
 * file and a JUnit XML file. Each writer walks the run's results, takes the overall totals from
 * the run's count() and leaves the run unchanged. The two file writers build the whole text in
 * memory and write it once at the end. A plug-in's text has to go through the escaping helper of
 * the format it is written in, or a quote or control character in it could break that format.
 */
#include "check/check_report.h"

#include "loading/text_string.h"
#include "output/output_file.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

// Nothing is cached: each call walks the results, so the figures follow verdicts that change late,
// such as warnings turned into failures by qel_run_check_plan.
int qel_check_run::count(qel_check_verdict verdict) const
{
    int n = 0;
    for (const auto& result : results)
        n += result.verdict == verdict ? 1 : 0;
    return n;
}

namespace {

// Picks the form of name asked of display_name(). The table and the JUnit file pass the same
// answer, so a test carries one name in both.
bool several_modules(const qel_check_run& run)
{
    return run.modules.size() > 1;
}

std::string totals(const qel_check_run& run)
{
    // Four counts of at most 11 characters each leave ample room for the words and the time;
    // snprintf would cut a longer line, not overrun the buffer.
    char text[160];
    std::snprintf(text, sizeof text, "%d passed, %d warned, %d failed, %d skipped in %.1f s", run.count(qel_check_verdict::pass),
                  run.count(qel_check_verdict::warn), run.count(qel_check_verdict::fail),
                  run.count(qel_check_verdict::skipped), run.seconds);
    return text;
}

// Texts from a plug-in are shown as printable ASCII, so that nothing it writes reaches a
// terminal as a control sequence.
std::string shown(const std::string& text)
{
    return qel_printable(text);
}

std::string json_string(const std::string& text)
{
    std::string out = "\"";
    for (const unsigned char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20 || c >= 0x7f) {
                // Bytes outside ASCII are not known to be UTF-8; they are written as code points of their own.
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", unsigned(c));
                out += escaped;
            } else {
                out += char(c);
            }
        }
    }
    return out + "\"";
}

// XML text and attribute values; characters XML 1.0 cannot hold become '?'.
std::string xml_text(const std::string& text)
{
    // Built as a new string, one character at a time, so the ampersand of an entity just written
    // is not escaped a second time.
    std::string out;
    for (const unsigned char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default:
            // Newline and tab stay, as the system-out text needs its line breaks. A carriage
            // return, DEL and each byte of a multi-byte UTF-8 character become '?', so a two-byte
            // letter shows as two of them.
            if ((c < 0x20 && c != '\n' && c != '\t') || c >= 0x7f)
                out += '?';
            else
                out += char(c);
        }
    }
    return out;
}

void write_file(const std::string& path, const std::string& contents)
{
    qel_write_output_file(path, contents.data(), contents.size());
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
    // Starts at the length of the heading "test" and grows to the longest name, so that the
    // verdicts line up: with a longest name of 22 characters, verdicts start after 24 columns and
    // details after 26.
    std::size_t width = 4;
    for (const auto& result : run.results)
        width = std::max(width, result.display_name(several_modules(run)).size());
    char line[256];
    std::snprintf(line, sizeof line, "%-*s  %-7s  %s\n", int(width), "test", "verdict", "why");
    out << line;
    for (const auto& result : run.results) {
        std::snprintf(line, sizeof line, "%-*s  %-7s  ", int(width), result.display_name(several_modules(run)).c_str(),
                      qel_verdict_word(result.verdict));
        // The message is streamed after the formatted part and does not pass through the fixed
        // buffer, so its length has no limit here.
        out << line << shown(result.message) << "\n";
        const bool show = all_details || result.verdict == qel_check_verdict::warn || result.verdict == qel_check_verdict::fail;
        if (show)
            for (const auto& detail : result.details)
                out << std::string(width + 2, ' ') << "  " << shown(detail) << "\n";
    }
    out << "\n" << totals(run) << "\n";
}

void qel_write_check_json(const std::string& path, const qel_check_run& run)
{
    std::ostringstream out;
    out << "{\n  \"plugin\": " << json_string(run.plugin_path) << ",\n  \"strictness\": " << run.strictness
        << ",\n  \"modules\": [";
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
        // A test of the library as a whole carries module -1; a reader of the JSON gets null for
        // it, not a number that looks like an index.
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
    write_file(path, out.str());
}

void qel_write_check_junit(const std::string& path, const qel_check_run& run)
{
    // One suite per group, in the order the groups first appear.
    std::vector<std::string> groups;
    // The linear search keeps the order of first appearance, which a sorted set would lose, and
    // results of one group need not be adjacent.
    for (const auto& r : run.results)
        if (std::find(groups.begin(), groups.end(), r.group) == groups.end())
            groups.push_back(r.group);
    std::ostringstream out;
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    // JUnit's counts have no place for warnings, so a warning adds to tests only: 10 results with
    // 2 warnings and 1 failure read as 10 tests and 1 failure.
    out << "<testsuites name=\"qel-host check " << xml_text(run.plugin_path) << "\" tests=\"" << run.results.size()
        << "\" failures=\"" << run.count(qel_check_verdict::fail) << "\" errors=\"0\" skipped=\""
        << run.count(qel_check_verdict::skipped) << "\" time=\"" << seconds_text(run.seconds) << "\">\n";
    for (const auto& group : groups) {
        // The suite's totals are attributes of its opening tag, so they must be summed before the
        // first case is written; hence two walks over the results for each group.
        int tests = 0, failures = 0, skipped = 0;
        double seconds = 0.0;
        for (const auto& r : run.results)
            if (r.group == group) {
                ++tests;
                failures += r.verdict == qel_check_verdict::fail ? 1 : 0;
                skipped += r.verdict == qel_check_verdict::skipped ? 1 : 0;
                seconds += r.seconds;
            }
        out << "  <testsuite name=\"" << xml_text(group) << "\" tests=\"" << tests << "\" failures=\"" << failures
            << "\" errors=\"0\" skipped=\"" << skipped << "\" time=\"" << seconds_text(seconds) << "\">\n";
        for (const auto& r : run.results) {
            if (r.group != group)
                continue;
            out << "    <testcase classname=\"" << xml_text(group) << "\" name=\""
                << xml_text(r.display_name(several_modules(run))) << "\" time=\"" << seconds_text(r.seconds) << "\"";
            std::string body;
            if (r.verdict == qel_check_verdict::fail)
                body += "      <failure message=\"" + xml_text(r.message) + "\"/>\n";
            else if (r.verdict == qel_check_verdict::skipped)
                body += "      <skipped message=\"" + xml_text(r.message) + "\"/>\n";
            // A warned case gets neither a failure nor a skipped element, so its message goes into
            // the output text, ahead of the details; otherwise the file would not show it.
            std::string output;
            if (r.verdict == qel_check_verdict::warn)
                output += "warning: " + r.message + "\n";
            for (const auto& detail : r.details)
                output += detail + "\n";
            if (!output.empty())
                body += "      <system-out>" + xml_text(output) + "</system-out>\n";
            // A passed test without details has nothing to enclose and is closed in its own tag.
            if (body.empty())
                out << "/>\n";
            else
                out << ">\n" << body << "    </testcase>\n";
        }
        out << "  </testsuite>\n";
    }
    out << "</testsuites>\n";
    write_file(path, out.str());
}
