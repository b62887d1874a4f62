// SPDX-License-Identifier: MIT
#include "fuzz_input.h"

#include <cstdio>
#include <cstdlib>

// Prints the condition's text as data, since it may hold a percent sign, then aborts.
void fuzz_failure(const char* what)
{
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
}
