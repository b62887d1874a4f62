// SPDX-License-Identifier: MIT
// A tunnel module as a host holds it: constructed, described parameters created in two lists
// the rig owns, and the parameters deleted again at the end (the lists do not own them).
#pragma once

#include "qel_module_dorvalen_tunnel.h"
#include "qel_param.h"
#include "qel_texture.h"

#include <memory>

class tunnel_rig {
public:
    tunnel_rig();
    ~tunnel_rig();
    tunnel_rig(const tunnel_rig&) = delete;
    tunnel_rig& operator=(const tunnel_rig&) = delete;

    qel_module_dorvalen_tunnel& module() { return *module_; }
    qel_param_list& inputs() { return inputs_; }
    qel_param_list& outputs() { return outputs_; }

    void set_textures(const qel_texture& base, const qel_texture& detail);
    void set_position(float position);
    void set_trans_position(float trans_position);
    // render_out's value, or -1 when it has none.
    int render_out();

private:
    qel_param_list inputs_;
    qel_param_list outputs_;
    std::unique_ptr<qel_module_dorvalen_tunnel> module_;
};
