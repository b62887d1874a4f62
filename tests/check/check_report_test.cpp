// SPDX-License-Identifier: MIT
// The JSON and JUnit reports of qel-host check hold whatever text a plug-in hands over: each
// report is read back by python3's json and xml.etree modules, and every text in it must be
// the original, but for the replacements the reports document (a byte that is not UTF-8
// becomes U+FFFD in both; a character XML 1.0 cannot hold becomes '?' in the XML).
#include "check/reports/check_report.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct hostile_case {
    std::string text;   // as the plug-in wrote it
    std::string json;   // as the JSON must hold it
    std::string xml;    // as the XML must hold it
};

const std::string replacement = "\xef\xbf\xbd";   // U+FFFD

const std::vector<hostile_case> cases = {
    {"say \"hi\", it's", "say \"hi\", it's", "say \"hi\", it's"},
    {"C:\\dir\\n \\\\ \\u0041", "C:\\dir\\n \\\\ \\u0041", "C:\\dir\\n \\\\ \\u0041"},
    {"one\ntwo\tthree\r\n", "one\ntwo\tthree\r\n", "one\ntwo\tthree\r\n"},
    {"\x01\x1b[31mred\x7f", "\x01\x1b[31mred\x7f", "??[31mred\x7f"},
    {std::string("a\0b", 3), std::string("a\0b", 3), "a?b"},
    {"]]> <b>&amp;</b> </testcase> <!--", "]]> <b>&amp;</b> </testcase> <!--", "]]> <b>&amp;</b> </testcase> <!--"},
    {"caf\xc3\xa9 \xe2\x9c\x93 \xf0\x9d\x84\x9e", "caf\xc3\xa9 \xe2\x9c\x93 \xf0\x9d\x84\x9e",
     "caf\xc3\xa9 \xe2\x9c\x93 \xf0\x9d\x84\x9e"},
    {"bad \xff byte, cut \xc3", "bad " + replacement + " byte, cut " + replacement,
     "bad " + replacement + " byte, cut " + replacement},
    // An overlong '/', a surrogate and a code point beyond U+10FFFF: each byte replaced.
    {"\xc0\xaf \xed\xa0\x80 \xf4\x90\x80\x80", replacement + replacement + " " + replacement + replacement + replacement
     + " " + replacement + replacement + replacement + replacement,
     replacement + replacement + " " + replacement + replacement + replacement + " " + replacement + replacement
     + replacement + replacement},
    {"\xef\xbf\xbe and \xef\xbf\xbf", "\xef\xbf\xbe and \xef\xbf\xbf", "? and ?"},
};

// Reads both reports with python3 and prints every text this test looks at, one a line: a key,
// a space, and the text's UTF-8 bytes in hex.
constexpr char reader[] = R"(
import json, sys, xml.etree.ElementTree as ET
def put(key, text):
    print(key, text.encode('utf-8', 'surrogatepass').hex())
report = json.load(open(sys.argv[1], encoding='utf-8'))
put('json.plugin', report['plugin'])
for i, r in enumerate(report['results']):
    put('json.name.%d' % i, r['name'])
    put('json.group.%d' % i, r['group'])
    put('json.message.%d' % i, r['message'])
    for d, detail in enumerate(r['details']):
        put('json.detail.%d.%d' % (i, d), detail)
root = ET.parse(sys.argv[2]).getroot()
put('xml.run', root.get('name'))
for s, suite in enumerate(root.iter('testsuite')):
    put('xml.suite.%d' % s, suite.get('name'))
for i, case in enumerate(root.iter('testcase')):
    put('xml.name.%d' % i, case.get('name'))
    put('xml.class.%d' % i, case.get('classname'))
    for tag in ('failure', 'skipped'):
        e = case.find(tag)
        if e is not None:
            put('xml.message.%d' % i, e.get('message'))
    out = case.find('system-out')
    if out is not None:
        put('xml.out.%d' % i, out.text)
    err = case.find('system-err')
    if err is not None:
        put('xml.err.%d' % i, err.text)
    for p, prop in enumerate(case.iter('property')):
        put('xml.property.%d.%d' % (i, p), prop.get('name') + '=' + prop.get('value'))
for s, suite in enumerate(root.iter('testsuite')):
    put('xml.suite_warnings.%d' % s, suite.get('warnings'))
    for prop in suite.findall('properties/property'):
        put('xml.suite_property.%d' % s, prop.get('name') + '=' + prop.get('value'))
put('xml.run_warnings', root.get('warnings'))
)";

std::string from_hex(const std::string& hex)
{
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

// What python3 read from the reports, by key; empty when it could read neither, and `error`
// then holds its output.
std::map<std::string, std::string> read_reports(const fs::path& json, const fs::path& junit, const fs::path& script,
                                                std::string& error)
{
    std::map<std::string, std::string> texts;
    const std::string command = "python3 '" + script.string() + "' '" + json.string() + "' '" + junit.string() + "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        error = "python3 could not be started";
        return texts;
    }
    std::string output;
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, got);
    const int status = ::pclose(pipe);
    if (status != 0) {
        error = output;
        return {};
    }
    std::size_t start = 0;
    while (start < output.size()) {
        const std::size_t end = output.find('\n', start);
        const std::string line = output.substr(start, end - start);
        const std::size_t space = line.find(' ');
        if (space != std::string::npos)
            texts[line.substr(0, space)] = from_hex(line.substr(space + 1));
        start = end == std::string::npos ? output.size() : end + 1;
    }
    return texts;
}

class CheckReport : public testing::Test {
protected:
    void SetUp() override
    {
        folder_ = fs::temp_directory_path() / ("qel-check-report-" + std::to_string(::getpid()));
        fs::create_directories(folder_);
        std::FILE* script = std::fopen((folder_ / "read_reports.py").c_str(), "w");
        ASSERT_NE(script, nullptr);
        std::fputs(reader, script);
        std::fclose(script);
    }
    void TearDown() override { fs::remove_all(folder_); }

    fs::path folder_;
};

// Every case as a failed check's name, message and detail, a warning last; the plug-in's path
// joins them all.
qel_check_run hostile_run()
{
    qel_check_run run;
    run.modules = {0};
    for (const auto& c : cases) {
        run.plugin_path += c.text;
        qel_check_result result;
        result.name = "declaration." + c.text;
        result.group = "declaration";
        result.verdict = qel_check_verdict::fail;
        result.message = c.text;
        result.details = {c.text};
        run.results.push_back(result);
    }
    qel_check_result warning;
    warning.name = "frames.warned";
    warning.group = "frames " + cases.front().text;
    warning.verdict = qel_check_verdict::warn;
    warning.message = cases.back().text;
    run.results.push_back(warning);
    return run;
}

TEST_F(CheckReport, HostileTextsComeBackFromTheJsonAndTheXmlAsWritten)
{
    const qel_check_run run = hostile_run();
    qel_write_check_json((folder_ / "report.json").string(), run);
    qel_write_check_junit((folder_ / "report.xml").string(), run);
    std::string error;
    auto texts = read_reports(folder_ / "report.json", folder_ / "report.xml", folder_ / "read_reports.py", error);
    ASSERT_FALSE(texts.empty()) << "python3 could not read the reports:\n" << error;

    std::string plugin_json, plugin_xml;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        const std::string n = std::to_string(i);
        plugin_json += c.json;
        plugin_xml += c.xml;
        SCOPED_TRACE("case " + n);
        EXPECT_EQ(texts["json.name." + n], "declaration." + c.json);
        EXPECT_EQ(texts["json.message." + n], c.json);
        EXPECT_EQ(texts["json.detail." + n + ".0"], c.json);
        EXPECT_EQ(texts["xml.name." + n], "declaration." + c.xml);
        EXPECT_EQ(texts["xml.message." + n], c.xml);
        EXPECT_EQ(texts["xml.out." + n], c.xml + "\n");
    }
    EXPECT_EQ(texts["json.plugin"], plugin_json);
    EXPECT_EQ(texts["xml.run"], "qel-host check " + plugin_xml);
    const std::string last = std::to_string(cases.size());
    EXPECT_EQ(texts["json.group." + last], "frames " + cases.front().json);
    EXPECT_EQ(texts["xml.suite.1"], "frames " + cases.front().xml);
    EXPECT_EQ(texts["xml.class." + last], "frames " + cases.front().xml);
    EXPECT_EQ(texts["xml.err." + last], "warning: " + cases.back().xml + "\n");
}

// Two warned tests in two suites, one with a second warning among its details, beside a pass
// and a failure: CI reads a count on each suite and the run, and a line and a property for
// each warning; the table's last line counts the warned tests.
TEST_F(CheckReport, WarningsAreCountedOnEachSuiteAndShownOneALine)
{
    qel_check_run run;
    run.modules = {0};
    const auto result = [](const char* name, const char* group, qel_check_verdict verdict, const char* message,
                           std::vector<std::string> details) {
        qel_check_result r;
        r.name = name;
        r.group = group;
        r.verdict = verdict;
        r.message = message;
        r.details = std::move(details);
        return r;
    };
    run.results = {
        result("frames.a", "frames", qel_check_verdict::pass, "fine", {}),
        result("frames.b", "frames", qel_check_verdict::warn, "leaves blending on", {"GL_BLEND: 0 -> 1"}),
        result("children.c", "children", qel_check_verdict::warn, "trusts the matrix mode",
               {"matrix mode GL_TEXTURE: 9 of 16 pixels differ", "warning: and the blend function"}),
        result("children.d", "children", qel_check_verdict::fail, "stacks unbalanced", {}),
    };
    qel_write_check_json((folder_ / "report.json").string(), run);
    qel_write_check_junit((folder_ / "report.xml").string(), run);
    std::string error;
    auto texts = read_reports(folder_ / "report.json", folder_ / "report.xml", folder_ / "read_reports.py", error);
    ASSERT_FALSE(texts.empty()) << "python3 could not read the reports:\n" << error;

    EXPECT_EQ(texts["xml.run_warnings"], "2");
    EXPECT_EQ(texts["xml.suite_warnings.0"], "1");   // frames
    EXPECT_EQ(texts["xml.suite_warnings.1"], "1");   // children
    EXPECT_EQ(texts["xml.suite_property.0"], "warnings=1");
    EXPECT_EQ(texts["xml.suite_property.1"], "warnings=1");
    EXPECT_EQ(texts.count("xml.err.0"), 0u);
    EXPECT_EQ(texts["xml.err.1"], "warning: leaves blending on\n");
    EXPECT_EQ(texts["xml.property.1.0"], "warning=leaves blending on");
    EXPECT_EQ(texts["xml.out.1"], "GL_BLEND: 0 -> 1\n");
    EXPECT_EQ(texts["xml.err.2"], "warning: trusts the matrix mode\nwarning: and the blend function\n");
    EXPECT_EQ(texts["xml.property.2.0"], "warning=trusts the matrix mode");
    EXPECT_EQ(texts["xml.property.2.1"], "warning=and the blend function");
    EXPECT_EQ(texts.count("xml.property.2.2"), 0u);
    EXPECT_EQ(texts.count("xml.err.3"), 0u);

    std::ostringstream table;
    qel_write_check_table(table, run, false);
    const std::string text = table.str();
    const std::string last_line = text.substr(text.rfind('\n', text.size() - 2) + 1);
    EXPECT_EQ(last_line.substr(0, last_line.find(" in ")), "1 passed, 2 warned, 1 failed, 0 skipped") << text;
}

} // namespace
