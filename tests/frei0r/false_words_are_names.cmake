# SPDX-License-Identifier: MIT
# Run with cmake -P: a name that CMake would read as false ("No") is a name given, so the
# check of the required words goes on past it and names the one that is missing (AUTHOR).
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/QelPlugin.cmake)
qel_add_frei0r_bridge(false_words FILE_NAME Off PLUGIN N NAME No EXPLANATION "A coloured square")
