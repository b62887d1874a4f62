// SPDX-License-Identifier: MIT
#include "commands/options/fit_option.h"

#include "command_failure.h"

qel_fit qel_parse_fit(const std::string& option, const std::string& text)
{
    if (const auto fit = qel_fit_of_word(text))
        return *fit;
    fail_usage(option + " " + (text.empty() ? std::string("''") : text)
               + ": the fit is bars (the square picture between black bars), stretch or crop (the picture "
                 "filling the frame, its overhang cut off)");
}

qel_option qel_fit_option::fit_option(std::string help)
{
    return {{"--fit"}, "bars|stretch|crop", std::move(help), [this](const std::string& name, const std::string& word) {
                choose(qel_parse_fit(name, word), name + " " + word);
            }};
}

qel_option qel_fit_option::stretch_option(std::string help)
{
    return {{"--stretch"}, "", std::move(help),
            [this](const std::string& name, const std::string&) { choose(qel_fit::stretch, name); }};
}

void qel_fit_option::choose(qel_fit chosen, const std::string& label)
{
    if (!given_.empty() && chosen != fit)
        fail_usage(label + ": the fit is already " + qel_fit_word(fit) + " (" + given_ + "); give one fit");
    fit = chosen;
    given_ = label;
}
