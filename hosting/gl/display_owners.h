// SPDX-License-Identifier: MIT
// Which process initialised each EGL display this library uses, so that a process forked from
// one that rendered keeps away from the displays it inherited: a display's driver keeps threads
// of its own (a software rasteriser's, shared by all its contexts), and threads do not survive
// fork, so the first frame drawn through an inherited display waits for them for ever. A
// display never initialised before the fork is new in the child, threads and all.
//
// Thread: any; a mutex guards the record, and fork handlers keep it usable in the child.
#pragma once

// Notes `display` as initialised by the calling process, unless a process noted it before.
void qel_note_display_initialised(void* display);

// Whether `display` can draw in this process: false when it was initialised by a process this
// one was forked from.
bool qel_display_usable_here(void* display);
