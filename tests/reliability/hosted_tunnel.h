// SPDX-License-Identifier: MIT
// The tunnel plug-in driven the way a host drives it: loaded with dlopen, the module created
// through the exported entry points, parameters created in two lists this side owns, and the
// parameters deleted again after the module (the lists never own them).
//
// The plug-in stays loaded until the process ends: parameters it built carry its code, and
// unloading it under a sanitizer only muddles leak reports.
#pragma once

#include "qel_module.h"
#include "qel_module_descriptor.h"
#include "qel_param.h"
#include "qel_plugin.h"

#include <cstdint>
#include <string>

struct tunnel_plugin {
    qel_get_num_modules_fn get_num_modules = nullptr;
    qel_create_new_module_fn create_new_module = nullptr;
    qel_destroy_module_fn destroy_module = nullptr;
};

// The plug-in built beside the tests, or none with the loader's reason in `error`.
const tunnel_plugin* load_tunnel_plugin(std::string& error);

class hosted_tunnel {
public:
    explicit hosted_tunnel(const tunnel_plugin& plugin);
    ~hosted_tunnel();
    hosted_tunnel(const hosted_tunnel&) = delete;
    hosted_tunnel& operator=(const hosted_tunnel&) = delete;

    qel_module& module() { return *module_; }
    qel_param_list& inputs() { return inputs_; }
    qel_param_list& outputs() { return outputs_; }
    qel_module_descriptor& descriptor() { return descriptor_; }

    // describe and create_parameters, as a host does right after creating the module.
    void declare();

    // The input or output parameter last created under that name, or none.
    qel_module_param_abs* input(const char* name);
    qel_module_param_abs* output(const char* name);

    void set_float(const char* name, float value);
    void set_texture(const char* name, const qel_texture& value);
    // render_out's value, or -1 when it has none.
    int render_out();

private:
    const tunnel_plugin& plugin_;
    qel_module* module_ = nullptr;
    qel_module_descriptor descriptor_;
    qel_param_list inputs_;
    qel_param_list outputs_;
};
