// SPDX-License-Identifier: MIT
#include "commands/list_probe.h"

#include "loading/bridge_note.h"
#include "loading/module_session.h"
#include "loading/text_string.h"
#include "loading/plugin_library.h"

#include <frei0r.h>

#include <dlfcn.h>

#include <memory>

namespace {

using handle_ptr = std::unique_ptr<void, int (*)(void*)>;

// A plug-in may leave a string pointer null, and building a std::string from null is undefined, so
// the test comes first.
std::string text_or_none(const char* text)
{
    return text != nullptr ? qel_printable(text) : std::string("(none)");
}

const char* plugin_type_word(int type)
{
    switch (type) {
    case F0R_PLUGIN_TYPE_FILTER: return "filter";
    case F0R_PLUGIN_TYPE_SOURCE: return "source";
    case F0R_PLUGIN_TYPE_MIXER2: return "mixer of two";
    case F0R_PLUGIN_TYPE_MIXER3: return "mixer of three";
    default: return "plug-in of an unknown type";
    }
}

// The type comes from the plug-in as a plain int, so a value outside the known ones must still
// give a word.
const char* param_type_word(int type)
{
    switch (type) {
    case F0R_PARAM_BOOL: return "bool";
    case F0R_PARAM_DOUBLE: return "double";
    case F0R_PARAM_COLOR: return "colour";
    case F0R_PARAM_POSITION: return "position";
    case F0R_PARAM_STRING: return "string";
    default: return "unknown type";
    }
}

// Goes through the module classes one at a time, naming a step before each risky call, so that the
// last step sent tells where a crash or hang happened.
void describe_qel(qel_check_context& context)
{
    context.step("opening the plug-in (get_num_modules)");
    auto library = qel_plugin_library::open(context.plugin_path());
    for (std::int32_t index = 0; index < library->module_count(); ++index) {
        const std::string module = "module " + std::to_string(index);
        context.step(module + ": create_new_module, describe, create_parameters");
        // The session gets the shared library pointer. One session is destroyed before the next is
        // made, so only one module is alive at a time.
        auto session = std::make_unique<qel_module_session>(library, index);
        // A reference into the session: the detail lines must be built before session.reset()
        // below.
        const qel_module_descriptor& d = session->descriptor();
        context.detail("  " + module + "  " + qel_printable(qel_to_string(d.module_path)));
        context.detail("            " + qel_printable(qel_to_string(d.summary)));
        // A step of its own, so that a hang or a crash there is not blamed on what came before.
        context.step(module + ": destroy_module");
        session.reset();
    }
    context.step("closing the plug-in (dlclose)");
    library.reset();
    // Passing comes last, after the modules and the library are let go, so a crash in closing is
    // not preceded by a pass.
    context.pass(qel_list_probe_qel);
}

// Null when the library has no such symbol, so a caller tests the result before calling it. The
// cast checks nothing: `Function` must match the symbol's real signature.
template <typename Function>
Function* symbol(void* handle, const char* name)
{
    return reinterpret_cast<Function*>(dlsym(handle, name));
}

void describe_frei0r(qel_check_context& context, void* handle)
{
    auto* init = symbol<int()>(handle, "f0r_init");
    auto* deinit = symbol<void()>(handle, "f0r_deinit");
    // Not part of the null test below, because qel_list_probe() comes here only after finding this
    // symbol.
    auto* plugin_info = symbol<void(f0r_plugin_info_t*)>(handle, "f0r_get_plugin_info");
    auto* param_info = symbol<void(f0r_param_info_t*, int)>(handle, "f0r_get_param_info");
    if (init == nullptr || deinit == nullptr || param_info == nullptr)
        context.fail("a frei0r plug-in without f0r_init, f0r_deinit or f0r_get_param_info");
    context.step("f0r_init");
    // By the frei0r interface 0 means failure. The calls below need a plug-in that was
    // initialised, so nothing is asked of it before this.
    if (init() == 0)
        context.fail("f0r_init returned 0 (it could not initialise)");
    context.step("f0r_get_plugin_info");
    // Zeroed first, so that a field the plug-in does not fill reads as null or 0 and prints as
    // "(none)" or 0.
    f0r_plugin_info_t info{};
    plugin_info(&info);
    std::string line = std::string("  frei0r ") + plugin_type_word(info.plugin_type) + "  \"" + text_or_none(info.name)
                       + "\" " + std::to_string(info.major_version) + "." + std::to_string(info.minor_version)
                       + ", by " + text_or_none(info.author);
    if (const auto mark = qel_bridge_note_of(handle))
        line += "; this project's bridge to " + qel_printable(mark->plugin) + " module "
                + std::to_string(mark->module_index);
    context.detail(line);
    context.detail("            " + text_or_none(info.explanation));
    std::string params;
    // The count is the plug-in's own; with 0 the loop does not run and the line ends without a
    // list. A step per index shows which parameter a crash belongs to.
    for (int i = 0; i < info.num_params; ++i) {
        context.step("f0r_get_param_info " + std::to_string(i));
        f0r_param_info_t param{};
        param_info(&param, i);
        params += (i ? ", " : "") + text_or_none(param.name) + " (" + param_type_word(param.type) + ")";
    }
    context.detail("            " + std::to_string(info.num_params)
                   + (info.num_params == 1 ? " parameter" : " parameters") + (params.empty() ? "" : ": " + params));
    // Comes after the last use of the plug-in's strings, which were copied into the lines above,
    // and pairs with the f0r_init that succeeded.
    context.step("f0r_deinit");
    deinit();
    context.pass(qel_list_probe_frei0r);
}

} // namespace

void qel_list_probe(qel_check_context& context)
{
    context.step("opening the file (dlopen)");
    // RTLD_NOW resolves the symbols here, so a missing one fails the open and not a later call;
    // RTLD_LOCAL keeps the plug-in's names from other libraries. A failed open gives null, for
    // which unique_ptr does not call dlclose.
    handle_ptr handle(dlopen(context.plugin_path().c_str(), RTLD_NOW | RTLD_LOCAL), dlclose);
    // Tested first, so a file that exports both entry points is described as a plug-in of this
    // interface. The handle stays open until the describing function returns.
    if (handle && dlsym(handle.get(), "get_num_modules") != nullptr)
        return describe_qel(context);
    if (handle && dlsym(handle.get(), "f0r_get_plugin_info") != nullptr)
        return describe_frei0r(context, handle.get());
    // Neither: the library's own reason, as render would give it.
    handle.reset();
    // Opened again for the error text: what open() throws becomes the reason after "other: ". A
    // file that is no plug-in is an answer, not a failure, hence pass().
    try {
        qel_plugin_library::open(context.plugin_path());
        context.pass(std::string(qel_list_probe_other) + "neither a plug-in of this interface nor of frei0r");
    } catch (const std::exception& failure) {
        context.pass(qel_list_probe_other + std::string(failure.what()));
    }
}
