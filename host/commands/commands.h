// SPDX-License-Identifier: MIT
// The qel-host commands. Each takes its arguments (after the command word), writes its
// results to standard output and returns the exit code.
//
// Thread: the main thread.
// Throws: qel_failure, which main() turns into the exit code.
#pragma once

#include <string>
#include <vector>

int qel_command_info(const std::vector<std::string>& args);
int qel_command_render(const std::vector<std::string>& args);
int qel_command_view(const std::vector<std::string>& args);
int qel_command_list(const std::vector<std::string>& args);
int qel_command_check(const std::vector<std::string>& args);

std::string qel_info_help_text();
std::string qel_render_help_text();
std::string qel_view_help_text();
std::string qel_list_help_text();
// Made from the list of tests, so that it names every one.
std::string qel_check_help_text();
