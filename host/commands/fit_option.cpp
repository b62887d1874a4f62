// SPDX-License-Identifier: MIT
#include "commands/fit_option.h"

#include "command_failure.h"

// Turns --fit and --stretch into one fit: take() reads the word through qel_parse_fit and keeps in
// given_ the option that chose it, so that a later, different choice is refused with both named.
qel_fit qel_parse_fit(const std::string& option, const std::string& text)
{
    if (const auto fit = qel_fit_of_word(text))
        return *fit;
    fail_usage(option + " " + (text.empty() ? std::string("''") : text)
               + ": the fit is bars (the square picture between black bars), stretch or crop (the picture "
                 "filling the frame, its overhang cut off)");
}

bool qel_fit_option::take(qel_command_line& line, const std::string& name)
{
    qel_fit chosen;
    std::string label;
    if (name == "--stretch") {
        line.take_flag();
        chosen = qel_fit::stretch;
        label = name;
    } else if (name == "--fit") {
        const std::string word = line.take_value();
        chosen = qel_parse_fit(name, word);
        label = name + " " + word;
    } else {
        return false;
    }
    // Repeating a fit passes, as --fit stretch --stretch does; --fit bars --stretch fails although
    // bars is the default, since given_ is then set.
    if (!given_.empty() && chosen != fit)
        fail_usage(label + ": the fit is already " + qel_fit_word(fit) + " (" + given_ + "); give one fit");
    fit = chosen;
    given_ = label;
    return true;
}
