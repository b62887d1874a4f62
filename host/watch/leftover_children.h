// SPDX-License-Identifier: MIT
// Ending the processes a plug-in left behind. A watched worker and its supervisor are child
// subreapers (PR_SET_CHILD_SUBREAPER): whatever a plug-in forks, however often it forks again
// and whoever of them exits, an orphan comes back to them as a child of their own, so their
// children are all there is to end. A process that left by setsid or a new group is still a
// child: the tree, not the process group, is what is searched.
//
// Thread: any thread; the children of every thread of this process are found.
// Order: call where nothing else of this process waits for those children (the video's ffmpeg,
//   spared, is waited for by its own code afterwards).
#pragma once

#include <sys/types.h>

// Makes this process a child subreaper; false when the kernel refuses.
bool qel_become_subreaper();

// Ends, with SIGKILL, every child of this process but `spared` (-1: none), and reaps each one
// ended, until none is left or a bounded number of rounds have passed (what they forked comes
// back meanwhile, and is ended in the next round). Reaps nothing else: a child that is not
// ended here keeps its exit status for its own waitpid. Returns how many were ended.
int qel_end_leftover_children(pid_t spared);
