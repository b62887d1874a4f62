// SPDX-License-Identifier: MIT
// Records the GL and GLU calls made while recording is on, and forwards each to the real
// library. The entry points are defined in the test executable itself (exported, so that a
// plug-in loaded with dlopen binds to them too) and reach the real ones through RTLD_NEXT.
// Calls made inside GLU (gluLookAt's own glMultMatrixd, say) are not recorded.
// Recording is per thread: start, stop and the log concern the calling thread's calls only.
#pragma once

#include <string>
#include <vector>

struct gl_call {
    std::string name;
    std::vector<double> args;   // every argument widened to double; vector arguments expanded

    std::string text() const;   // "glTranslatef(0.5, 0.5, 0)"
};

namespace gl_recorder {

void start();                          // clears the log and records
void stop();
const std::vector<gl_call>& calls();
// The names of the recorded calls, and how many calls had the given name.
std::vector<std::string> names();
std::size_t count(const std::string& name);
std::string listing();                 // one call a line, for failure messages

} // namespace gl_recorder
