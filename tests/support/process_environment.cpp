// SPDX-License-Identifier: MIT
#include "process_environment.h"

// Copies the process's environment into a map, applies the removals and then the changes, and
// flattens it in name order, so a name in both `unset` and `changes` ends up set and an entry
// without '=' is dropped.
extern char** environ;

std::vector<std::string> environment_with(const std::map<std::string, std::string>& changes,
                                          const std::vector<std::string>& unset)
{
    std::map<std::string, std::string> vars;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const std::size_t equals = entry.find('=');
        if (equals != std::string::npos)
            vars[entry.substr(0, equals)] = entry.substr(equals + 1);
    }
    for (const auto& name : unset)
        vars.erase(name);
    for (const auto& [name, value] : changes)
        vars[name] = value;
    std::vector<std::string> flat;
    for (const auto& [name, value] : vars)
        flat.push_back(name + "=" + value);
    return flat;
}
