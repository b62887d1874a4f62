// SPDX-License-Identifier: MIT
// What a run leaves behind if it ends abruptly, and how it is taken back from a signal
// handler: the temporaries the output files are being written under (each a folder's
// descriptor and a name in it) and the programs writing them (ffmpeg). Normal ends remove
// their own; qel_take_back_leftovers() is for the ways out that skip every destructor (a
// second stop signal, exit() from a plug-in): it kills and reaps the programs first, so that
// none creates its file again, then removes the temporaries.
//
// Thread: any; the records are lock-free slots, and qel_take_back_leftovers() is
//   async-signal-safe.
// Owns: nothing: the descriptors and processes stay their owners'.
#pragma once

#include <sys/types.h>

// A slot for the temporary `name` in the folder `folder_fd`, or -1 when every slot is taken
// (the temporary is then only removed the normal ways). Names longer than the slot are not
// recorded either.
int qel_record_temporary(int folder_fd, const char* name);
// A program writing an output, ended before the temporaries go; -1 when no slot is free.
int qel_record_writer_process(pid_t pid);
// The temporary (or process) is gone or has become the file: no longer taken back.
void qel_forget_temporary(int slot);
void qel_forget_writer_process(int slot);

// Kills and reaps every recorded process, then removes every recorded temporary.
void qel_take_back_leftovers();
