// SPDX-License-Identifier: MIT
#include "view/view_reload.h"

#include "loading/param_spec.h"
#include "loading/text_string.h"
#include "qel_failure.h"

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// "position:float,tex0:texture,..." of a session's inputs, as the check between builds
// compares them and its refusal shows them.
std::string input_signature(qel_module_session& session)
{
    std::string signature;
    qel_param_list& inputs = session.inputs();
    for (std::uint32_t i = 0; i < inputs.params.used_count(); ++i) {
        const qel_module_param_abs* param = inputs.params[i];
        signature += (i ? "," : "") + qel_printable(qel_to_string(param->name)) + ":"
                     + qel_type_word(param->type_code).value_or("type " + std::to_string(param->type_code));
    }
    return signature.empty() ? "none" : signature;
}

void replace_all(std::string& text, const std::string& from, const std::string& to)
{
    if (from.empty())
        return;
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

} // namespace

qel_scene_reloader::qel_scene_reloader(const qel_scene_settings& settings) : settings_(settings) {}

qel_scene_reloader::~qel_scene_reloader()
{
    if (!folder_.empty()) {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
}

std::vector<std::string> qel_scene_reloader::files() const
{
    std::vector<std::string> files = {settings_.plugin_path};
    if (settings_.child == qel_child_kind::module && settings_.child_plugin_path != settings_.plugin_path)
        files.push_back(settings_.child_plugin_path);
    return files;
}

qel_scene_settings qel_scene_reloader::copied(std::string& folder, std::string (&copies)[2])
{
    if (folder_.empty()) {
        std::string pattern = (fs::temp_directory_path() / "qel-view-reload-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::system_error(errno, std::generic_category(), "a private folder for the plug-in's copies");
        folder_ = pattern;
    }
    folder = (fs::path(folder_) / std::to_string(reloads_++)).string();
    fs::create_directory(folder);
    // The file's own name, in a folder of this load's: the library's messages name a copy as
    // the user knows it, and the path is one dlopen has not seen.
    const auto copy_of = [&](const std::string& file) {
        const fs::path copy = fs::path(folder) / fs::path(file).filename();
        fs::copy_file(file, copy, fs::copy_options::overwrite_existing);
        return copy.string();
    };
    qel_scene_settings settings = settings_;
    settings.plugin_path = copies[0] = copy_of(settings_.plugin_path);
    if (settings.child == qel_child_kind::module)
        settings.child_plugin_path = settings_.child_plugin_path == settings_.plugin_path
                                         ? copies[0]
                                         : (copies[1] = copy_of(settings_.child_plugin_path));
    return settings;
}

std::string qel_scene_reloader::as_given(std::string text, const std::string (&copies)[2]) const
{
    replace_all(text, copies[0], settings_.plugin_path);
    replace_all(text, copies[1], settings_.child_plugin_path);
    return text;
}

std::unique_ptr<qel_scene> qel_scene_reloader::open_first()
{
    std::string folder;
    std::string copies[2];
    qel_scene_settings settings;
    try {
        settings = copied(folder, copies);
    } catch (const std::exception& failure) {
        qel_fail(qel_failure_kind::plugin, std::string("--watch: the plug-in cannot be copied: ") + failure.what());
    }
    std::unique_ptr<qel_scene> scene;
    try {
        scene = std::make_unique<qel_scene>(settings);
    } catch (const qel_failure& failure) {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
        qel_fail(failure.kind(), as_given(failure.what(), copies));
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return scene;
}

std::unique_ptr<qel_scene> qel_scene_reloader::reload(qel_scene& running, const std::vector<qel_input_value>& live,
                                                      std::string& why)
{
    why.clear();
    std::string folder;
    std::string copies[2];
    qel_scene_settings settings;
    try {
        settings = copied(folder, copies);
    } catch (const std::exception& failure) {
        why = std::string("the new build cannot be copied: ") + failure.what();
        return nullptr;
    }
    std::unique_ptr<qel_scene> scene;
    try {
        scene = std::make_unique<qel_scene>(settings);
        // Loaded: the copies are not needed any more (the mappings stay).
        std::error_code ignored;
        fs::remove_all(folder, ignored);
        const std::string was = input_signature(running.session());
        const std::string now = input_signature(scene->session());
        if (now != was)
            why = "the new build's module has other inputs (" + now + "; running: " + was + ")";
        else if ((running.child_module() == nullptr) != (scene->child_module() == nullptr))
            why = "the new build's module has a child space where the running one has none, or none where it has one";
        else if (running.child_module() != nullptr) {
            const std::string child_was = input_signature(running.child_module()->session());
            const std::string child_now = input_signature(scene->child_module()->session());
            if (child_now != child_was)
                why = "the new build's child module has other inputs (" + child_now + "; running: " + child_was + ")";
        }
        if (why.empty()) {
            scene->set_inputs(live);
            scene->start();
        }
    } catch (const std::exception& failure) {
        why = failure.what();
    }
    if (!why.empty()) {
        // Destroyed here, with the context current, before the running scene draws again.
        scene.reset();
        std::error_code ignored;
        fs::remove_all(folder, ignored);
        why = as_given(why, copies);
        return nullptr;
    }
    return scene;
}
