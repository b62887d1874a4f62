// SPDX-License-Identifier: MIT
// The memory a process holds, for judging whether a plug-in's frames make it grow.
//
// Resident memory as /proc/self/statm gives it counts the free memory the C library's
// allocator keeps as well as what is in use. A driver that obtains and frees blocks every
// frame (the software rasteriser's bins and vertex storage) leaves free holes in the heap that
// stay resident, and the heap grows in steps at frames that depend on the order of its
// allocations, not on anything held (the figures: docs/BENCHMARKS.md, "Resident memory"). So
// the free memory is handed back first (malloc_trim), and what is left resident is what is
// held: a leak stays, a hole does not.
//
// Thread: any; the figure is the whole process's.
#pragma once

// Bytes resident after the allocator has given back its free memory; -1 when it cannot be read.
long qel_resident_bytes_held();
