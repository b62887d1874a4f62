// SPDX-License-Identifier: MIT
#include "loaded_plugin.h"

#include <dlfcn.h>

namespace {

// Leaves `fn` untouched and names the symbol in `error` when dlsym finds nothing; otherwise the
// address is converted to the caller's function pointer type, which dlsym cannot check.
template <typename Fn>
bool look_up(void* library, const char* name, Fn& fn, std::string& error)
{
    void* symbol = dlsym(library, name);
    if (symbol == nullptr) {
        error = std::string("no exported symbol ") + name;
        return false;
    }
    fn = reinterpret_cast<Fn>(symbol);
    return true;
}

} // namespace

const char* plugin_file()
{
    return QEL_PLUGIN_FILE;
}

// Never unloaded: modules and GL state made by the plug-in live until the process ends.
const loaded_plugin* load_plugin(std::string& error)
{
    static loaded_plugin plugin;
    static bool tried = false;
    static bool loaded = false;
    static std::string why;
    // Only the first call opens the library. Later calls repeat its outcome, so a failure is
    // remembered and not retried.
    if (!tried) {
        tried = true;
        void* library = dlopen(plugin_file(), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            const char* reason = dlerror();
            why = reason != nullptr ? reason : "dlopen failed";
        } else {
            // The && chain stops at the first missing symbol, so `why` names that one.
            loaded = look_up(library, "get_num_modules", plugin.get_num_modules, why)
                && look_up(library, "create_new_module", plugin.create_new_module, why)
                && look_up(library, "destroy_module", plugin.destroy_module, why);
        }
    }
    error = why;
    return loaded ? &plugin : nullptr;
}
