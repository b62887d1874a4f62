// SPDX-License-Identifier: MIT
// qel-host info as a user runs it: the tunnel's descriptor and parameter table, and a plug-in
// whose spec texts disagree with its parameters.
#include "host_process.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

std::vector<std::string> words(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> found;
    for (std::string word; in >> word;)
        found.push_back(word);
    return found;
}

std::vector<std::string> lines(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> found;
    for (std::string line; std::getline(in, line);)
        found.push_back(line);
    return found;
}

// The value printed after a label at the start of a line ("  summary   renders a tunnel").
std::string labelled(const std::string& text, const std::string& label)
{
    for (const std::string& line : lines(text)) {
        const std::size_t start = line.find_first_not_of(' ');
        if (start == std::string::npos || line.compare(start, label.size() + 1, label + " ") != 0)
            continue;
        const std::size_t value = line.find_first_not_of(' ', start + label.size());
        return value == std::string::npos ? std::string() : line.substr(value);
    }
    return "(no line " + label + ")";
}

// The rows of the parameter table under a heading ("inputs:"), as words.
std::vector<std::vector<std::string>> table(const std::string& text, const std::string& heading)
{
    std::vector<std::vector<std::string>> rows;
    bool inside = false;
    for (const std::string& line : lines(text)) {
        const auto w = words(line);
        if (w.size() == 1 && w[0] == heading) {
            inside = true;
            continue;
        }
        if (!inside)
            continue;
        if (w.empty() || w[0].back() == ':')
            break;
        if (w[0] != "name")
            rows.push_back(w);
    }
    return rows;
}

TEST(HostInfo, TunnelDescriptorTextsAndParameterTable)
{
    scratch_folder scratch;
    const host_run run = run_host({"info", QEL_PLUGIN_FILE}, {scratch.work()});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(labelled(run.out, "module classes:"), "1");
    EXPECT_EQ(labelled(run.out, "module_path"), "renderers;dorvalen;tunnel");
    EXPECT_EQ(labelled(run.out, "summary"), "renders a tunnel");
    EXPECT_EQ(labelled(run.out, "input_spec"),
              "render_in:render,position:float,trans_position:float,tex0:texture,tex1:texture");
    EXPECT_EQ(labelled(run.out, "output_spec"), "render_out:render");
    EXPECT_EQ(labelled(run.out, "component_kind"), "render");

    // In creation order: name, type word, and what render starts the input at (its own
    // defaults, which qel-host's render uses, beside the module's first value).
    const std::vector<std::vector<std::string>> inputs = {
        {"position", "float", "1:61", "(module:", "0)"},
        {"trans_position", "float", "0.1", "(module:", "0.5)"},
        {"render_in", "render", "--child", "cube", "(module:", "none)"},
        {"tex0", "texture", "built-in", "colour", "pattern", "(module:", "none)"},
        {"tex1", "texture", "built-in", "stripes", "(module:", "none)"},
    };
    EXPECT_EQ(table(run.out, "inputs:"), inputs);
    EXPECT_EQ(table(run.out, "outputs:"), (std::vector<std::vector<std::string>>{{"render_out", "render", "0"}}));
    // info creates modules but never prepares them, so the tunnel writes no trace file.
    EXPECT_TRUE(scratch.work_contents().empty());
}

// The type codes only when asked; a module's own first value where render gives nothing, and
// vectors as their components.
TEST(HostInfo, TypeCodesWhenAskedAndTheModulesValuesWhereRenderHasNone)
{
    scratch_folder scratch;
    for (const char* option : {"--type-codes", "--verbose"}) {
        SCOPED_TRACE(option);
        const host_run run = run_host({"info", option, QEL_INPUT_ECHO_PLUGIN}, {scratch.work()});
        ASSERT_EQ(run.exit_code, 0) << run.err;
        const std::vector<std::vector<std::string>> inputs = {
            {"position", "float", "6", "1:61", "(module:", "0)"},
            {"gain", "float", "6", "1"},
            {"count", "int", "0", "0"},
            {"tint", "float3", "2", "0.5,0.5,0.5"},
            {"corner", "float4", "7", "0,1,2,3"},
            {"pattern", "texture", "5", "none"},
            {"render_in", "render", "1", "--child", "cube", "(module:", "none)"},
        };
        EXPECT_EQ(table(run.out, "inputs:"), inputs);
    }
    const host_run tunnel = run_host({"info", "--type-codes", QEL_PLUGIN_FILE}, {scratch.work()});
    ASSERT_EQ(tunnel.exit_code, 0) << tunnel.err;
    EXPECT_EQ(table(tunnel.out, "outputs:"), (std::vector<std::vector<std::string>>{{"render_out", "render", "1", "0"}}));
}

TEST(HostInfo, NamesEverySpecEntryThatDisagreesWithTheParameters)
{
    scratch_folder scratch;
    const host_run run = run_host({"info", QEL_DISAGREEING_PLUGIN}, {scratch.work()});
    EXPECT_EQ(run.exit_code, 1);
    // Every class is still shown, then each disagreement is told, naming class and entry.
    EXPECT_EQ(labelled(run.out, "module classes:"), "4");
    const std::string plugin = QEL_DISAGREEING_PLUGIN;
    const char* const expected[] = {
        ": module 0: input_spec entry 1 \"level:float\": the input parameter \"level\" is render (type code 1), "
        "not float",
        ": module 1: input_spec entry 2 \"speed:float\": the module created no input parameter named \"speed\"",
        ": module 2: the output parameter \"render_out\" is missing from output_spec",
        ": module 3: input_spec entry 2 is empty",
    };
    for (const char* message : expected)
        EXPECT_NE(run.err.find("qel-host: " + plugin + message), std::string::npos)
            << "missing: " << message << "\nin:\n" << run.err;
}

} // namespace
