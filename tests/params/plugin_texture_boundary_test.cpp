// SPDX-License-Identifier: MIT
// Texture values crossing between host and plug-in. The host (this binary) and the loaded
// plug-in each link their own copy of the framework: here the host gives the plug-in's
// texture parameters their values, the plug-in's store_default and restore_default copy them,
// and the host deletes the parameters, whose destructors are the plug-in's. Every transform
// must end exactly once (the sanitized build checks for leaks and double frees; the probe
// counts blocks in every build).
#include "allocation_probe.h"
#include "loading/param_lists.h"
#include "param_test_util.h"
#include "qel_module.h"
#include "qel_param.h"
#include "qel_plugin.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

namespace {

constexpr std::uint32_t gl_texture_2d = 3553;

// Holds the loaded plug-in for the length of the test. Loading does not throw: an empty error
// means that both entry points were found, otherwise it says what went wrong.
struct plugin_library {
    void* handle = nullptr;
    qel_create_new_module_fn create_new_module = nullptr;
    qel_destroy_module_fn destroy_module = nullptr;
    std::string error;

    plugin_library()
    {
        // RTLD_NOW resolves the symbols at once, so a missing one is reported here and not at some
        // later call. RTLD_LOCAL keeps the plug-in's symbols out of the lookup for libraries
        // loaded afterwards.
        handle = dlopen(QEL_PLUGIN_FILE, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            error = dlerror();
            return;
        }
        create_new_module = reinterpret_cast<qel_create_new_module_fn>(dlsym(handle, "create_new_module"));
        destroy_module = reinterpret_cast<qel_destroy_module_fn>(dlsym(handle, "destroy_module"));
        // The handle stays open in this case too; the destructor closes it.
        if (create_new_module == nullptr || destroy_module == nullptr)
            error = "the plug-in lacks create_new_module or destroy_module";
    }
    ~plugin_library()
    {
        if (handle != nullptr)
            dlclose(handle);
    }
};

} // namespace

TEST(PluginTextureBoundary, HostValuesInPluginParametersEndExactlyOnce)
{
    // Declared first so that it is destroyed last: the parameters' destructors and the module's
    // code are in the library and must not run after dlclose.
    plugin_library plugin;
    ASSERT_TRUE(plugin.error.empty()) << "cannot load " << QEL_PLUGIN_FILE << ": " << plugin.error;

    // Started after loading, so that whatever the loader allocates is not counted.
    allocation_probe::start();
    {
        qel_module* module = plugin.create_new_module(0);
        ASSERT_NE(module, nullptr);
        // If the plug-in used an operator new of its own, the probe would not see its blocks and
        // the final count would prove nothing about them.
        EXPECT_GT(allocation_probe::allocations(), 0) << "the plug-in does not allocate through the host's operator new";
        qel_param_list inputs;
        qel_param_list outputs;
        module->create_parameters(inputs, outputs);
        // Fatal, because positions 3 and 4 are read below.
        ASSERT_EQ(inputs.params.used, 5u) << "the tunnel's input list";
        const char* const expected_names[] = {"position", "trans_position", "render_in", "tex0", "tex1"};
        for (std::uint32_t i = 0; i < 5; ++i)
            EXPECT_EQ(text_of(inputs.params.storage[i]->name), expected_names[i]) << "input " << i;
        // The static_casts that follow are unchecked; the type code is what justifies them.
        ASSERT_EQ(inputs.params.storage[3]->type_code, std::int32_t(param_texture));
        ASSERT_EQ(inputs.params.storage[4]->type_code, std::int32_t(param_texture));
        auto* tex0 = static_cast<qel_param_texture*>(inputs.params.storage[3]);
        auto* tex1 = static_cast<qel_param_texture*>(inputs.params.storage[4]);

        auto* first = new qel_texture(11, gl_texture_2d);
        first->label = "stone";
        auto* second = new qel_texture(12, gl_texture_2d);
        qel_transform_obj* first_transform = first->transform;
        qel_transform_obj* second_transform = second->transform;

        // Host-side set_value; plug-in-side store_default and restore_default (virtual).
        tex0->set_value(*first, 0);
        tex1->set_value(*first, 0);
        for (qel_module_param_abs* p : {static_cast<qel_module_param_abs*>(tex0), static_cast<qel_module_param_abs*>(tex1)})
            p->store_default();
        // Both parameters have texture 11 stored as default. tex0 takes 12 and is restored, so all
        // its arrays hold 11 again. tex1 takes 12 and is left so: current and mirror hold 12 while
        // default holds 11, which makes one parameter keep both transforms alive.
        tex0->set_value(*second, 0);
        tex0->restore_default();
        tex1->set_value(*second, 0);

        EXPECT_EQ(tex0->current_value()->texture_info.gl_name, 11u) << "restore_default did not bring back the stored texture";
        EXPECT_EQ(tex0->current_value()->transform, first_transform);
        EXPECT_EQ(text_of(tex0->current_value()->label), "stone");
        EXPECT_EQ(tex1->current_value()->transform, second_transform);
        EXPECT_EQ(tex1->default_values[0].transform, first_transform);

        // With the host's own values gone, the first transform is held by tex0's arrays and tex1's
        // default, the second by tex1's current and mirror.
        delete first;
        delete second;
        EXPECT_FALSE(allocation_probe::was_released(first_transform)) << "a transform went while parameters still point to it";
        EXPECT_FALSE(allocation_probe::was_released(second_transform)) << "a transform went while a parameter still points to it";
        // Calls through the elements that remain, so a transform that had ended too early would be
        // touched here.
        tex0->current_value()->transform->apply();
        tex1->current_value()->transform->apply();

        // Parameters go before the module and while the library is still loaded.
        qel_delete_params(inputs);
        qel_delete_params(outputs);
        EXPECT_TRUE(allocation_probe::was_released(first_transform)) << "the plug-in's destructors left a host transform behind";
        EXPECT_TRUE(allocation_probe::was_released(second_transform)) << "the plug-in's destructors left a host transform behind";
        // The module is handed back to the plug-in that created it; the host does not delete it.
        plugin.destroy_module(module, 0);
    }
    // Taken after the scope has closed, so the pointer storage of both lists counts too.
    const long live = allocation_probe::live_blocks();
    allocation_probe::stop();
    EXPECT_EQ(live, 0) << "blocks allocated on either side of the boundary were not released";
}
