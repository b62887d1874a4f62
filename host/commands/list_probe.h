// SPDX-License-Identifier: MIT
// What qel-host list learns of one file, in the child process it opens the file in: whether
// it is a plug-in of this interface (its module classes' paths and summaries), a frei0r
// plug-in (its name, type, parameters, and whether it is one of this project's bridges, by the
// note qel_add_frei0r_bridge() leaves in it), or neither.
//
// The child passes with a message saying which ("qel", "frei0r", or "other: " and why) and
// sends the listing's lines as details. It fails only where a plug-in of either kind fails
// (get_num_modules returning nothing usable, a module class that cannot be created); what
// the plug-in does beyond that (a crash, a hang) the isolation reports.
#pragma once

#include "check/isolation/check_context.h"

#include <string>

inline constexpr char qel_list_probe_qel[] = "qel";
inline constexpr char qel_list_probe_frei0r[] = "frei0r";
inline constexpr char qel_list_probe_other[] = "other: ";

void qel_list_probe(qel_check_context& context);
