// SPDX-License-Identifier: MIT
// The frei0r interface (Debian's frei0r-plugins-dev) with C linkage: its header declares the
// entry points without it, and frei0r hosts look them up by their C names.
//
// Thread: as frei0r has it: f0r_init and f0r_deinit once; each instance's calls one at a time.
#pragma once

extern "C" {
#include <frei0r.h>
}
