// SPDX-License-Identifier: MIT
// The parameter spec texts as qel-host reads them: what a well-formed text splits into, why a
// malformed one is refused, and how a parsed text is held against the parameters created.
#include "loading/param_lists.h"
#include "loading/param_spec.h"

#include <gtest/gtest.h>

namespace {

// One spec text and the complete message it must produce, compared word for word, so rewording a
// message means changing its case here.
struct malformed_case {
    const char* name;         // of the test: the spec texts hold characters a test name cannot
    const char* spec;
    const char* problem;      // the one message expected
};

// GoogleTest finds this by its name and argument type, and then shows the case's name in its
// output instead of the raw bytes of the struct.
void PrintTo(const malformed_case& c, std::ostream* out)
{
    *out << c.name;
}

class SpecTextMalformed : public testing::TestWithParam<malformed_case> {};

TEST_P(SpecTextMalformed, IsRefusedNamingTheEntry)
{
    std::vector<std::string> problems;
    const auto entries = qel_parse_spec(GetParam().spec, "input_spec", problems);
    // One bad entry discards the whole text: "a:float,a:render" yields nothing, although its first
    // entry is well formed.
    EXPECT_TRUE(entries.empty());
    // Exactly one message is expected, and the test must stop here if there is none, since the
    // next line reads the first element.
    ASSERT_EQ(problems.size(), 1u) << GetParam().spec;
    EXPECT_EQ(problems[0], GetParam().problem);
}

// Entries are counted from 1, empty ones included, so in "a:float,,b:float" the empty entry is
// number 2. Type words are case-sensitive, which is why Float is unknown. In the last case the
// escape byte must appear in the message as the four visible characters \x1b, so that printing it
// cannot control a terminal. The lambda turns each case's name into the test's name, so names must
// be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, SpecTextMalformed,
    testing::Values(
        malformed_case{"empty_first_entry", ",a:float",
                       "input_spec entry 1 is empty (a ',' at the start, at the end or twice in a row) in \",a:float\""},
        malformed_case{"empty_last_entry", "a:float,",
                       "input_spec entry 2 is empty (a ',' at the start, at the end or twice in a row) in \"a:float,\""},
        malformed_case{"empty_middle_entry", "a:float,,b:float",
                       "input_spec entry 2 is empty (a ',' at the start, at the end or twice in a row) in \"a:float,,b:float\""},
        malformed_case{"white_space", "a:float, b:float", "input_spec entry 2 \" b:float\" contains white space"},
        malformed_case{"no_colon", "a", "input_spec entry 1 \"a\" has no ':' between name and type word"},
        malformed_case{"two_colons", "a:float:x", "input_spec entry 1 \"a:float:x\" has more than one ':'"},
        malformed_case{"no_name", ":float", "input_spec entry 1 \":float\" has no name before the ':'"},
        malformed_case{"no_type_word", "a:", "input_spec entry 1 \"a:\" has no type word after the ':'"},
        malformed_case{"unknown_type_word", "a:Float",
                       "input_spec entry 1 \"a:Float\" has the unknown type word \"Float\" (known: int, render, float3, "
                       "texture, float, float4)"},
        malformed_case{"name_twice", "a:float,a:render", "input_spec entry 2 \"a:render\" names \"a\" a second time"},
        malformed_case{"escape_sequence_as_type_word", "a:\x1b[2J",
                       "input_spec entry 1 \"a:\\x1b[2J\" has the unknown type word \"\\x1b[2J\" (known: int, "
                       "render, float3, texture, float, float4)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SpecText, SplitsIntoNamesAndTypeWordsInTheOrderWritten)
{
    // Shared by both parses in this test. Messages are appended to it, so the check at the end
    // covers the second text on its own only because the first left it empty.
    std::vector<std::string> problems;
    const auto entries =
        qel_parse_spec("render_in:render,position:float,trans_position:float,tex0:texture,tex1:texture", "input_spec", problems);
    EXPECT_TRUE(problems.empty());
    // The loop below reads the expected array by the same index, so the count has to be right
    // first.
    ASSERT_EQ(entries.size(), 5u);
    const std::pair<const char*, const char*> expected[] = {
        {"render_in", "render"}, {"position", "float"}, {"trans_position", "float"}, {"tex0", "texture"}, {"tex1", "texture"}};
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].name, expected[i].first);
        EXPECT_EQ(entries[i].type_word, expected[i].second);
    }
    // A wholly empty text is valid and gives no entries, unlike an empty entry next to a comma,
    // which is refused.
    EXPECT_TRUE(qel_parse_spec("", "output_spec", problems).empty());
    EXPECT_TRUE(problems.empty()) << "an empty text lists no parameters";
}

TEST(SpecText, IsHeldAgainstTheParametersBothWays)
{
    // Parameters are created in the order position, tex0, render_in; both texts below list them
    // differently, so matching has to go by name.
    qel_param_list list;
    list.create(param_float, "position", false, false);
    list.create(param_texture, "tex0", false, false);
    list.create(param_render, "render_in", false, false);
    std::vector<std::string> problems;
    // In another order than created: agrees.
    qel_check_spec(qel_parse_spec("render_in:render,tex0:texture,position:float", "input_spec", problems), list,
                   "input_spec", "input", problems);
    // Parsing and checking both append to this list, so its being empty shows that neither step
    // objected.
    EXPECT_TRUE(problems.empty());
    // A wrong type word, an entry without parameter, a parameter without entry.
    qel_check_spec(qel_parse_spec("position:texture,speed:float,render_in:render", "input_spec", problems), list,
                   "input_spec", "input", problems);
    // Problems with entries come first, in the order of the text, then parameters that no entry
    // names. render_in agrees and adds no line, so three names in the text and three parameters
    // give three messages.
    const std::vector<std::string> expected = {
        "input_spec entry 1 \"position:texture\": the input parameter \"position\" is float (type code 6), not texture",
        "input_spec entry 2 \"speed:float\": the module created no input parameter named \"speed\"",
        "the input parameter \"tex0\" is missing from input_spec",
    };
    EXPECT_EQ(problems, expected);
    // The created parameters are released by this explicit call. The checks above are EXPECTs,
    // which let the test go on after a mismatch, so it is still reached.
    qel_delete_params(list);
}

} // namespace
