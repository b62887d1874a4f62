// SPDX-License-Identifier: MIT
// run_third_party for shell scripts (see third_party_program.h):
//   qel_third_party_run --private FOLDER [--limit SECONDS] [--frei0r FOLDER]...
//                       [--gstreamer PLUGIN]... [--mlt MODULE]... -- PROGRAM [ARGUMENTS...]
// runs PROGRAM in the current folder with the caller's standard input, output and error, and
// exits with its status; at the time limit it says what did not finish and exits with 124.
#include "third_party_program.h"

#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    third_party_options options;
    options.folder = ".";
    options.inherit_input = true;
    int at = 1;
    auto value = [&](const std::string& option) -> std::string {
        if (at + 1 >= argc) {
            std::cerr << "qel_third_party_run: " << option << " takes a value\n";
            std::exit(2);
        }
        return argv[++at];
    };
    for (; at < argc; ++at) {
        const std::string option = argv[at];
        if (option == "--") {
            ++at;
            break;
        }
        if (option == "--private")
            options.private_folder = value(option);
        else if (option == "--limit")
            options.limit_seconds = std::stoi(value(option));
        else if (option == "--frei0r")
            options.plugins.frei0r.push_back(value(option));
        else if (option == "--gstreamer")
            options.plugins.gstreamer.push_back(value(option));
        else if (option == "--mlt")
            options.plugins.mlt.push_back(value(option));
        else {
            std::cerr << "qel_third_party_run: unknown option " << option << "\n";
            return 2;
        }
    }
    if (at >= argc || options.private_folder.empty()) {
        std::cerr << "qel_third_party_run: usage: qel_third_party_run --private FOLDER [options] -- PROGRAM [ARGUMENTS...]\n";
        return 2;
    }
    try {
        const third_party_result result = run_third_party(std::vector<std::string>(argv + at, argv + argc), options);
        return result.timed_out.empty() ? result.exit_code : 124;
    } catch (const std::exception& e) {
        std::cerr << "qel_third_party_run: " << e.what() << "\n";
        return 125;
    }
}
