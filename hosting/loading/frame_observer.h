// SPDX-License-Identifier: MIT
// What a front end that judges a module (check) sees of each frame the session drives: a hook
// before begin_render, one after it with the session's verdict on whether the module drew,
// and one after end_render. The frame itself (the calls, their order, the rule for "drew",
// what a call threw) stays the session's; an observer only looks, or sets up what it needs
// around the calls (a parent's state, a snapshot, a clock).
//
// Thread: the session's, during render_frame(), with the module's GL context current.
// Owns: nothing; the session holds a pointer and the front end keeps the observer alive while
//   it is attached.
// Throws: whatever the observer throws leaves render_frame() as it is (a check's failure), and
//   the frame goes no further.
// Order: before_begin_render, then after_begin_render; when the module drew, the children,
//   end_render and after_end_render.
#pragma once

#include "qel_param.h"

class qel_frame_observer {
public:
    // After the front end's frame state, clear and inputs; just before begin_render.
    virtual void before_begin_render() {}
    // Just after begin_render returned; `drew` is the session's verdict, `render_out` the
    // output it read (null when the module has none).
    virtual void after_begin_render(bool drew, qel_param_render* render_out)
    {
        (void)drew;
        (void)render_out;
    }
    // Just after end_render returned (only when the module drew).
    virtual void after_end_render() {}

protected:
    ~qel_frame_observer() = default;
};
