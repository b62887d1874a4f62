// SPDX-License-Identifier: MIT
#include "loading/param_spec.h"

#include "loading/text_string.h"

#include <set>

namespace {

// Turns a descriptor's spec texts into entries and compares them with the parameters a module
// created. One table maps type codes to words in both directions, and parsing and checking both
// rely on it. Parsing yields either all entries of a text or none; both stages append to the
// caller's problems list instead of stopping at the first fault. A text that failed to parse
// leaves an empty entry list, so checking it anyway also reports each parameter of that list as
// missing.
struct type_word_entry {
    std::int32_t code;
    const char* word;
};

constexpr type_word_entry type_words[] = {
    {param_int, "int"},         {param_render, "render"}, {param_float3, "float3"},
    {param_texture, "texture"}, {param_float, "float"},   {param_float4, "float4"},
};

std::string known_words()
{
    std::string all;
    for (const auto& entry : type_words)
        all += (all.empty() ? "" : ", ") + std::string(entry.word);
    return all;
}

std::string quoted(const std::string& text)
{
    return "\"" + qel_printable(text) + "\"";
}

// Numbers count from 1, giving labels such as: input_spec entry 2 "gain:float".
std::string entry_label(const std::string& what, std::size_t number, const std::string& text)
{
    return what + " entry " + std::to_string(number) + " " + quoted(text);
}

// Why an entry is malformed, or an empty string when it is well formed.
std::string entry_fault(const std::string& text, std::size_t colon)
{
    if (text.find_first_of(" \t\r\n") != std::string::npos)
        return "contains white space";
    // Has to come before the tests that use colon + 1: npos + 1 wraps to 0, and they would then
    // look at the whole text.
    if (colon == std::string::npos)
        return "has no ':' between name and type word";
    if (text.find(':', colon + 1) != std::string::npos)
        return "has more than one ':'";
    if (colon == 0)
        return "has no name before the ':'";
    if (colon + 1 == text.size())
        return "has no type word after the ':'";
    if (!qel_type_code(text.substr(colon + 1)))
        return "has the unknown type word " + quoted(text.substr(colon + 1)) + " (known: " + known_words() + ")";
    return {};
}

} // namespace

std::optional<std::string> qel_type_word(std::int32_t type_code)
{
    for (const auto& entry : type_words)
        if (entry.code == type_code)
            return std::string(entry.word);
    return std::nullopt;
}

std::optional<std::int32_t> qel_type_code(const std::string& word)
{
    // The match is exact and case-sensitive, so "Float" is not a type word.
    for (const auto& entry : type_words)
        if (word == entry.word)
            return entry.code;
    return std::nullopt;
}

std::vector<qel_spec_entry> qel_parse_spec(const std::string& spec, const std::string& what,
                                           std::vector<std::string>& problems)
{
    std::vector<qel_spec_entry> entries;
    // Without this return the loop would take the empty text for one empty entry and report it.
    if (spec.empty())
        return entries;
    // The list may already hold messages from another text, so failure is judged by growth, not by
    // whether it is empty.
    const std::size_t problems_before = problems.size();
    std::set<std::string> names;
    std::size_t start = 0;
    // The exit is at the bottom, after a piece with no comma behind it, so a trailing comma still
    // produces a last, empty piece. For "a:int," the comma is at 5, start becomes 6, which equals
    // the size; substr accepts that and returns an empty text, reported as entry 2.
    for (std::size_t number = 1;; ++number) {
        const std::size_t comma = spec.find(',', start);
        const std::string text = spec.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (text.empty()) {
            problems.push_back(what + " entry " + std::to_string(number) + " is empty (a ',' at the start, "
                               "at the end or twice in a row) in " + quoted(spec));
        } else {
            const std::size_t colon = text.find(':');
            const std::string fault = entry_fault(text, colon);
            if (!fault.empty()) {
                problems.push_back(entry_label(what, number, text) + " " + fault);
            } else {
                qel_spec_entry entry{text.substr(0, colon), text.substr(colon + 1), text};
                // Only well-formed entries reach the set. A repeated name is still appended here,
                // but its message makes the whole result empty below.
                if (!names.insert(entry.name).second)
                    problems.push_back(entry_label(what, number, text) + " names " + quoted(entry.name)
                                       + " a second time");
                entries.push_back(std::move(entry));
            }
        }
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    // One bad entry discards the good ones too, so a caller never works with part of a text.
    if (problems.size() != problems_before)
        entries.clear();
    return entries;
}

void qel_check_spec(const std::vector<qel_spec_entry>& entries, qel_param_list& list,
                    const std::string& what, const std::string& list_kind,
                    std::vector<std::string>& problems)
{
    // Element i is the name of list.params[i]; the loop below uses one index for both, so no
    // parameter may be skipped here.
    std::vector<std::string> param_names;
    for (std::uint32_t i = 0; i < list.params.used_count(); ++i)
        param_names.push_back(qel_to_string(list.params[i]->name));

    for (std::size_t e = 0; e < entries.size(); ++e) {
        const qel_spec_entry& entry = entries[e];
        const std::string label = entry_label(what, e + 1, entry.text);
        std::size_t matches = 0;
        for (std::uint32_t i = 0; i < param_names.size(); ++i) {
            if (param_names[i] != entry.name)
                continue;
            // Counted before the type is compared, so a parameter with the wrong type is not also
            // reported as never created.
            ++matches;
            const std::int32_t code = list.params[i]->type_code;
            const auto word = qel_type_word(code);
            // An empty optional is unequal to every string, so a code outside the table always
            // ends in a message, worded as "of no known type".
            if (word != entry.type_word)
                problems.push_back(label + ": the " + list_kind + " parameter " + quoted(entry.name) + " is "
                                   + (word ? *word : "of no known type") + " (type code "
                                   + std::to_string(code) + "), not " + entry.type_word);
        }
        if (matches == 0)
            problems.push_back(label + ": the module created no " + list_kind + " parameter named "
                               + quoted(entry.name));
        else if (matches > 1)
            problems.push_back(label + ": the module created " + std::to_string(matches) + " " + list_kind
                               + " parameters named " + quoted(entry.name));
    }
    // The reverse direction: compares names only, since types were compared above.
    for (const std::string& name : param_names) {
        bool listed = false;
        for (const auto& entry : entries)
            listed = listed || entry.name == name;
        if (!listed)
            problems.push_back("the " + list_kind + " parameter " + quoted(name) + " is missing from " + what);
    }
}

qel_descriptor_specs qel_parse_specs(const qel_module_descriptor& descriptor, std::vector<std::string>& problems)
{
    // Braces evaluate left to right, so messages about input_spec come before those about
    // output_spec.
    return {qel_parse_spec(qel_to_string(descriptor.input_spec), "input_spec", problems),
            qel_parse_spec(qel_to_string(descriptor.output_spec), "output_spec", problems)};
}

void qel_check_specs(const qel_descriptor_specs& specs, qel_param_list& inputs, qel_param_list& outputs,
                     std::vector<std::string>& problems)
{
    qel_check_spec(specs.inputs, inputs, "input_spec", "input", problems);
    qel_check_spec(specs.outputs, outputs, "output_spec", "output", problems);
}

