// SPDX-License-Identifier: MIT
// A command's option table: the help rows it writes (the column, the long label on a line of
// its own, the further lines indented, no row for an entry without text) and the reading of
// arguments by it (both value forms, flags, positionals, the end of reading at --help, and the
// usage failures naming the option and the table's close names).
#include "commands/options/option_table.h"

#include "qel_failure.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct read_result {
    std::string size;
    bool quiet = false;
    bool overwrite = false;
    bool help = false;
    std::vector<std::string> positionals;
    std::string failure;   // the usage failure's message, empty when reading succeeded
};

read_result read(const std::vector<std::string>& args)
{
    read_result result;
    const qel_option_table table = {
        {{"--size"}, "WxH", "frame size", qel_set_text(result.size, "size")},
        qel_help_row("--size", "child.WxH", "a further form, in the help only"),
        {{"--quiet", "-q"}, "", "", qel_set_flag(result.quiet)},
        qel_overwrite_option(result.overwrite, "replace"),
        qel_no_overwrite_option(result.overwrite),
        qel_help_option(result.help),
    };
    try {
        qel_read_options("demo", args, table,
                         [&result](const std::string& argument) { result.positionals.push_back(argument); });
    } catch (const qel_failure& failure) {
        EXPECT_EQ(failure.kind(), qel_failure_kind::bad_request);
        result.failure = failure.what();
    }
    return result;
}

TEST(option_table, help_rows_put_the_text_at_one_column)
{
    bool unused = false;
    const qel_option_table table = {
        {{"--all", "--verbose"}, "", "also name them", qel_set_flag(unused)},
        // 22 characters of label: the longest that shares its line with the text.
        {{"--set"}, "child.NAME=VALUE", "first line\nsecond line", qel_set_flag(unused)},
        {{"--fit"}, "bars|stretch|crop", "how it fits", qel_set_flag(unused)},
        {{"-n"}, "", "", qel_set_flag(unused)},
        qel_help_row("--fit", "X", "a further form"),
    };
    const std::string expected = "  --all, --verbose       also name them\n"
                                 "  --set child.NAME=VALUE first line\n"
                                 "                         second line\n"
                                 "  --fit bars|stretch|crop\n"
                                 "                         how it fits\n"
                                 "  --fit X                a further form\n";
    EXPECT_EQ(qel_option_rows(table), expected);
    const std::vector<std::string> names = {"--help", "-h", "--all", "--verbose", "--set", "--fit", "-n"};
    EXPECT_EQ(qel_option_names(table), names);
}

TEST(option_table, reads_arguments_by_the_table)
{
    struct read_case {
        std::vector<std::string> args;
        std::string size;
        bool quiet;
        bool overwrite;
        bool help;
        std::vector<std::string> positionals;
        std::string failure;
    };
    const read_case cases[] = {
        {{"--size", "2x2", "file"}, "2x2", false, false, false, {"file"}, ""},
        {{"--size=3x3", "-q"}, "3x3", true, false, false, {}, ""},
        {{"-y"}, "", false, true, false, {}, ""},
        {{"--overwrite", "-n"}, "", false, false, false, {}, ""},
        // --help ends reading: what follows it is not judged.
        {{"-q", "--help", "--bogus"}, "", true, false, true, {}, ""},
        {{"--bogus", "--help"}, "", false, false, false, {},
         "unknown option --bogus for demo (see qel-host demo --help)"},
        {{"--sise", "1x1"}, "", false, false, false, {},
         "unknown option --sise for demo; did you mean --size? (see qel-host demo --help)"},
        {{"--quite"}, "", false, false, false, {},
         "unknown option --quite for demo; did you mean --quiet? (see qel-host demo --help)"},
        {{"--size"}, "", false, false, false, {}, "--size: a value must follow (see qel-host demo --help)"},
        {{"--size="}, "", false, false, false, {}, "--size: the size is empty"},
        {{"-q=1"}, "", false, false, false, {}, "-q=1: -q takes no value"},
    };
    for (const read_case& c : cases) {
        std::string line;
        for (const std::string& arg : c.args)
            line += arg + " ";
        SCOPED_TRACE(line);
        const read_result result = read(c.args);
        EXPECT_EQ(result.failure, c.failure);
        if (!c.failure.empty())
            continue;
        EXPECT_EQ(result.size, c.size);
        EXPECT_EQ(result.quiet, c.quiet);
        EXPECT_EQ(result.overwrite, c.overwrite);
        EXPECT_EQ(result.help, c.help);
        EXPECT_EQ(result.positionals, c.positionals);
    }
}

} // namespace
