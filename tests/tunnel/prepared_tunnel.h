// SPDX-License-Identifier: MIT
// A tunnel module prepared on the shared headless context, with the GL calls of its prepare.
#pragma once

#include "gl_recorder.h"
#include "tunnel_rig.h"

#include <vector>

struct prepared_tunnel {
    tunnel_rig rig;
    std::vector<gl_call> prepare_calls;

    // Calls prepare with the recorder on; the shared context must exist (REQUIRE_GL first).
    void prepare_recorded()
    {
        gl_recorder::start();
        rig.module().prepare();
        gl_recorder::stop();
        prepare_calls = gl_recorder::calls();
    }
};
