// SPDX-License-Identifier: MIT
// A tunnel module held as a host holds it: constructed, its parameters created in two lists
// owned here (and deleted here: the lists do not own them), textures set, prepared.
#pragma once

#include "qel_module_dorvalen_tunnel.h"
#include "qel_param.h"
#include "qel_texture.h"

#include <memory>

class bench_tunnel {
public:
    // Needs the GL context current: prepare compiles the display list in it. Without
    // `prepare_now` the caller calls prepare.
    bench_tunnel(const qel_texture& base, const qel_texture& detail, bool prepare_now = true);
    ~bench_tunnel();
    bench_tunnel(const bench_tunnel&) = delete;
    bench_tunnel& operator=(const bench_tunnel&) = delete;

    qel_module_dorvalen_tunnel& module() { return *module_; }
    void set_position(float position) { module_->position->set_value(position, 0); }
    // One host frame around the module: the host's own blend and depth state, begin_render,
    // end_render, then glFinish so the frame's pixels are done when it returns.
    void frame(float position);

private:
    qel_param_list inputs_;
    qel_param_list outputs_;
    std::unique_ptr<qel_module_dorvalen_tunnel> module_;
};
