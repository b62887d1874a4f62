// SPDX-License-Identifier: MIT
// Whether a space-separated extension list, as EGL and GL give them, names an extension: a
// whole word, not a prefix of a longer name.
//
// Thread: any; a pure function of the list given.
#pragma once

bool qel_has_extension(const char* list, const char* name);
