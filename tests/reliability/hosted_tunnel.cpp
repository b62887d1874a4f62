// SPDX-License-Identifier: MIT
#include "hosted_tunnel.h"

#include "loading/param_lists.h"

#include <dlfcn.h>

#include <cstring>
#include <stdexcept>

namespace {

// Searches from the end, so of several parameters with one name the newest wins. Lengths are
// compared before bytes, so a name that merely begins with the wanted one does not match.
qel_module_param_abs* last_named(qel_param_list& list, const char* name)
{
    // The index is unsigned: counting i down to 1 and reading i - 1 keeps an empty list from
    // wrapping around.
    for (std::uint32_t i = list.params.used_count(); i > 0; --i) {
        qel_module_param_abs* param = list.params.storage[i - 1];
        const std::size_t length = std::strlen(name);
        if (param->name.length() == length && std::memcmp(param->name.chars.storage, name, length) == 0)
            return param;
    }
    return nullptr;
}

} // namespace

const tunnel_plugin* load_tunnel_plugin(std::string& error)
{
    // These statics make the load happen once per process: later calls get the same plug-in, or
    // the same reason for failure, without trying again. An empty `why` is what marks success.
    static tunnel_plugin plugin;
    static std::string why;
    static bool tried = false;
    if (!tried) {
        tried = true;
        void* library = ::dlopen(QEL_PLUGIN_FILE, RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            why = ::dlerror();
        } else {
            plugin.get_num_modules = reinterpret_cast<qel_get_num_modules_fn>(::dlsym(library, "get_num_modules"));
            plugin.create_new_module = reinterpret_cast<qel_create_new_module_fn>(::dlsym(library, "create_new_module"));
            plugin.destroy_module = reinterpret_cast<qel_destroy_module_fn>(::dlsym(library, "destroy_module"));
            if (!plugin.get_num_modules || !plugin.create_new_module || !plugin.destroy_module)
                why = "an entry point is missing";
        }
    }
    error = why;
    return why.empty() ? &plugin : nullptr;
}

hosted_tunnel::hosted_tunnel(const tunnel_plugin& plugin) : plugin_(plugin)
{
    module_ = plugin_.create_new_module(0);
    // Throwing here means the destructor never runs, so destroy_module is not handed a null
    // module. The parameter lists are still empty at this point.
    if (module_ == nullptr)
        throw std::runtime_error("create_new_module(0) returned no module");
}

hosted_tunnel::~hosted_tunnel()
{
    plugin_.destroy_module(module_, 0);
    qel_delete_params(inputs_);
    qel_delete_params(outputs_);
}

void hosted_tunnel::declare()
{
    module_->describe(descriptor_);
    module_->create_parameters(inputs_, outputs_);
}

qel_module_param_abs* hosted_tunnel::input(const char* name) { return last_named(inputs_, name); }
qel_module_param_abs* hosted_tunnel::output(const char* name) { return last_named(outputs_, name); }

void hosted_tunnel::set_float(const char* name, float value)
{
    // The cast is unchecked: declare() must have run and the name must belong to a float input.
    static_cast<qel_param_float*>(input(name))->set_value(value, 0);
}

void hosted_tunnel::set_texture(const char* name, const qel_texture& value)
{
    static_cast<qel_param_texture*>(input(name))->set_value(value, 0);
}

int hosted_tunnel::render_out()
{
    auto* out = static_cast<qel_param_render*>(output("render_out"));
    // A missing output and an output without a value both give -1, distinct from the 0 and 1 the
    // tests expect of a frame.
    const int* value = out == nullptr ? nullptr : out->current_value();
    return value == nullptr ? -1 : *value;
}
