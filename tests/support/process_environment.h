// SPDX-License-Identifier: MIT
// The environment a test hands to a program it starts (execve's third argument).
#pragma once

#include <map>
#include <string>
#include <vector>

// This process's environment with the variables of `changes` set (or replaced) and those of
// `unset` removed, as "name=value" texts.
std::vector<std::string> environment_with(const std::map<std::string, std::string>& changes,
                                          const std::vector<std::string>& unset = {});
