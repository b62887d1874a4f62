// SPDX-License-Identifier: MIT
#include "commands/options/name_suggestion.h"

#include <algorithm>
#include <cctype>
#include <cstddef>

namespace {

constexpr std::size_t most_suggestions = 3;
// An abbreviation needs this many letters after the dashes, so that "--t" does not stand for
// every option starting with t.
constexpr std::size_t shortest_abbreviation = 2;

std::string_view without_dashes(std::string_view name)
{
    const std::size_t first = name.find_first_not_of('-');
    return first == std::string_view::npos ? std::string_view() : name.substr(first);
}

// Case aside: "-v" is near "-V".
bool same_letter(char a, char b)
{
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
}

// Edits (insertions, deletions, substitutions and swaps of neighbours) from a to b.
std::size_t edit_distance(std::string_view a, std::string_view b)
{
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i)
        d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j)
        d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i)
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t change = same_letter(a[i - 1], b[j - 1]) ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
            if (i > 1 && j > 1 && same_letter(a[i - 1], b[j - 2]) && same_letter(a[i - 2], b[j - 1]))
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

// Short names have few letters to go wrong: one edit turns "-h" into "-q".
std::size_t edits_allowed(std::size_t letters)
{
    return letters <= 2 ? 0 : letters <= 5 ? 1 : 2;
}

} // namespace

std::vector<std::string> qel_help_option_names(std::string_view help)
{
    std::vector<std::string> names = {"--help", "-h"};
    while (!help.empty()) {
        const std::size_t end = std::min(help.find('\n'), help.size());
        std::string_view line = help.substr(0, end);
        help.remove_prefix(std::min(end + 1, help.size()));
        if (line.size() < 3 || line.substr(0, 2) != "  " || line[2] != '-')
            continue;
        line.remove_prefix(2);
        // "--name VALUE", "--name=VALUE", "--name, -n": the names end at a space, '=' or ','.
        for (;;) {
            const std::size_t stop = std::min(line.find_first_of(" =,"), line.size());
            const std::string name(line.substr(0, stop));
            if (std::find(names.begin(), names.end(), name) == names.end())
                names.push_back(name);
            if (line.substr(stop, 3) != ", -")
                break;
            line.remove_prefix(stop + 2);
        }
    }
    return names;
}

std::vector<std::string> qel_close_names(const std::string& given, const std::vector<std::string>& known)
{
    const std::string_view letters = without_dashes(given);
    std::vector<std::string> found;
    if (letters.size() >= shortest_abbreviation)
        for (const std::string& name : known)
            if (without_dashes(name).substr(0, letters.size()) == letters)
                found.push_back(name);
    if (!found.empty())
        return found.size() <= most_suggestions ? found : std::vector<std::string>();
    std::vector<std::pair<std::size_t, std::string>> near;
    for (const std::string& name : known) {
        const std::size_t edits = edit_distance(letters, without_dashes(name));
        if (edits <= edits_allowed(letters.size()))
            near.emplace_back(edits, name);
    }
    std::stable_sort(near.begin(), near.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& entry : near)
        if (found.size() < most_suggestions && entry.first == near.front().first)
            found.push_back(entry.second);
    return found;
}

std::string qel_did_you_mean(const std::string& given, const std::vector<std::string>& known)
{
    const std::vector<std::string> names = qel_close_names(given, known);
    if (names.empty())
        return {};
    std::string text = "; did you mean ";
    for (std::size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
    return text + "?";
}
