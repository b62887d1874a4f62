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

// How long a new build's trial may take, loading, prepare and the first frame together.
constexpr double trial_time_limit_seconds = 10.0;

// Each search resumes after the text just put in, so a `to` that contains `from` is not replaced
// again: "x" to "xx" turns "x-x" into "xx-xx" and ends.
void replace_all(std::string& text, const std::string& from, const std::string& to)
{
    // An empty string is found at every position, so the loop would not end. as_given() passes one
    // when the child has no copy of its own.
    if (from.empty())
        return;
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

} // namespace

qel_scene_reloader::qel_scene_reloader(const qel_scene_settings& settings) : settings_(settings) {}

qel_scene_reloader::~qel_scene_reloader()
{
    drop_copies();
}

std::vector<std::string> qel_scene_reloader::files() const
{
    std::vector<std::string> files = {settings_.plugin_path};
    // A child module from the same file as the module is listed once.
    if (settings_.child == qel_child_kind::module && settings_.child_plugin_path != settings_.plugin_path)
        files.push_back(settings_.child_plugin_path);
    return files;
}

// `folder` is set as soon as the directory exists, before anything is copied into it: when a copy
// then throws, begin()'s copies_folder_ already names what drop_copies() has to remove.
qel_scene_settings qel_scene_reloader::copied(std::string& folder, std::string (&copies)[2])
{
    // A folder of this load's alone, removed as soon as the build is loaded: nothing is left
    // of it even when the process is killed later.
    std::string pattern = (fs::temp_directory_path() / "qel-view-reload-XXXXXX").string();
    // mkdtemp writes the name it chose over the X's, so the pattern has to be a writable string
    // and holds the folder's path afterwards.
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::system_error(errno, std::generic_category(), "a private folder for the plug-in's copies");
    folder = pattern;
    // The file's own name, in a folder of this load's: the library's messages name a copy as
    // the user knows it, and the path is one dlopen has not seen.
    const auto copy_of = [&](const std::string& file) {
        const fs::path copy = fs::path(folder) / fs::path(file).filename();
        fs::copy_file(file, copy, fs::copy_options::overwrite_existing);
        return copy.string();
    };
    qel_scene_settings settings = settings_;
    settings.plugin_path = copies[0] = copy_of(settings_.plugin_path);
    // One file named for both is copied once and both settings get the same path, so module and
    // child still share one file as they did in the original settings. copies[1] is then left as
    // it was.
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
    // Kept in locals, not in the members: those belong to the build being tried, and drop_copies()
    // clears them.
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
        // The error_code overload does not throw for a file system error, so a failed removal
        // cannot take the place of the load failure reported next.
        std::error_code ignored;
        fs::remove_all(folder, ignored);
        // The failure keeps its kind; only its text changes, with the copies' paths turned back
        // into the given ones.
        qel_fail(failure.kind(), as_given(failure.what(), copies));
    }
    // The scene is made by now, and a library already mapped stays usable once its file's name is
    // gone.
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return scene;
}

// Gives up the trial before removing the files it was started on, then forgets the paths, so that
// a repeated call finds nothing to do. Afterwards busy() is false.
void qel_scene_reloader::drop_copies()
{
    trial_.reset();
    copy_failure_.clear();
    if (!copies_folder_.empty()) {
        std::error_code ignored;
        fs::remove_all(copies_folder_, ignored);
    }
    copies_folder_.clear();
    copies_[0].clear();
    copies_[1].clear();
}

void qel_scene_reloader::begin(qel_scene& running, const std::vector<qel_input_value>& live)
{
    // A further rebuild during a trial starts over here: one build at most is under way.
    drop_copies();
    try {
        copied_settings_ = copied(copies_folder_, copies_);
    } catch (const std::exception& failure) {
        // Said when the outcome is asked for, as every other refusal.
        copy_failure_ = std::string("the new build cannot be copied: ") + failure.what();
        // With no trial, the text in copy_failure_ alone keeps busy() true, so that finish() is
        // still called and reports it.
        return;
    }
    const std::string child_inputs =
        running.child_module() != nullptr ? qel_input_signature(running.child_module()->session()) : "";
    trial_ = std::make_unique<qel_reload_trial>(copied_settings_, live, qel_input_signature(running.session()),
                                                child_inputs, trial_time_limit_seconds);
}

std::unique_ptr<qel_scene> qel_scene_reloader::finish(qel_scene& running, const std::vector<qel_input_value>& live,
                                                      bool& done, std::string& why)
{
    why.clear();
    // No trial counts as done, which lets a failed copy through to its message below.
    done = trial_ == nullptr || trial_->poll() != qel_reload_trial::outcome::running;
    if (!done)
        return nullptr;
    std::unique_ptr<qel_scene> scene;
    // Asked first: after a failed copy trial_ is null as well, and the next branch would hide the
    // cause.
    if (!copy_failure_.empty())
        why = copy_failure_;
    else if (trial_ == nullptr)
        why = "no new build was being tried";
    else if (trial_->poll() == qel_reload_trial::outcome::failed)
        why = trial_->why();
    else
        scene = load(running, live, why);
    // Has to come before drop_copies(), which clears the paths it looks for. The folder likewise
    // stays until here because load() opens the copies again after the trial.
    why = as_given(why, copies_);
    drop_copies();
    return scene;
}

// `why` doubles as the verdict: finish() hands it over empty, and text in it at the end means the
// scene is destroyed and null returned.
std::unique_ptr<qel_scene> qel_scene_reloader::load(qel_scene& running, const std::vector<qel_input_value>& live,
                                                    std::string& why)
{
    std::unique_ptr<qel_scene> scene;
    try {
        scene = std::make_unique<qel_scene>(copied_settings_);
        // Tried already; checked again, as this is the build that takes over.
        const std::string was = qel_input_signature(running.session());
        const std::string now = qel_input_signature(scene->session());
        // The order matters: once the second test has passed, both scenes have a child module or
        // neither has, so the third may use the new scene's child after checking only the running
        // one's.
        if (now != was)
            why = "the new build's module has other inputs (" + now + "; running: " + was + ")";
        else if ((running.child_module() == nullptr) != (scene->child_module() == nullptr))
            why = "the new build's module has a child space where the running one has none, or none where it has one";
        else if (running.child_module() != nullptr
                 && qel_input_signature(running.child_module()->session())
                        != qel_input_signature(scene->child_module()->session()))
            why = "the new build's child module has other inputs than the running one";
        // Values are set and the scene started only after the inputs matched, since `live` was
        // made for the running scene's inputs. A throw from either call still refuses the build
        // through the handler below.
        if (why.empty()) {
            scene->set_inputs(live);
            scene->start();
        }
    } catch (const std::exception& failure) {
        why = failure.what();
    }
    if (!why.empty())
        // Destroyed here, with the context current, before the running scene draws again.
        scene.reset();
    return scene;
}
