// SPDX-License-Identifier: MIT
// A new build of view's plug-in (and of its child module's) made into a scene beside the one
// running, for view --watch: the plug-in files copied under names of their own in a private
// folder (dlopen of a path already loaded, or of the same file, would return the library
// already loaded), the scene created, described, given the running scene's values, uploaded
// and prepared. Only a scene that got through all of it is handed back; anything else leaves
// the running one alone and says why in one line.
//
// Refused, besides what the scene itself refuses (a file that does not load, a module class it
// does not offer, spec texts that disagree, a call that throws, prepare among them): a build
// whose module or child module has other inputs (names or types) than the running one, since
// the values and the remote control's addresses were made for those.
//
// A build is tried in a process of its own first, so that one that crashes, hangs or ends the
// process in a call (prepare, the first frame) is refused too; one that does so only once it
// is loaded here, having passed its trial, takes the process with it as the running one would.
//
// Thread: the window's, the GL context current (prepare needs it).
// Owns: a private folder for each build's copies, removed once the build is loaded (or
//   refused).
#pragma once

#include "scene/input_value.h"
#include "scene/module_scene.h"
#include "view/reload_trial.h"

#include <memory>
#include <string>
#include <vector>

class qel_scene_reloader {
public:
    // `settings` as the running scene was made from them: the files named there are the ones
    // a rebuild replaces.
    explicit qel_scene_reloader(const qel_scene_settings& settings);
    ~qel_scene_reloader();

    qel_scene_reloader(const qel_scene_reloader&) = delete;
    qel_scene_reloader& operator=(const qel_scene_reloader&) = delete;

    // The plug-in files a rebuild replaces: the module's, and the child module's when there is
    // one.
    std::vector<std::string> files() const;

    // The first build's scene, not yet given its inputs, from copies as every later build is:
    // a rebuild that writes the file in place then never touches the code running.
    // Throws: what the scene's constructor throws, naming the files as the user gave them.
    std::unique_ptr<qel_scene> open_first();

    // A rebuild was seen: the new build copied and tried in a process of its own
    // (view/reload_trial.h) with `live` as its values, a trial still running given up.
    void begin(qel_scene& running, const std::vector<qel_input_value>& live);
    bool busy() const { return trial_ != nullptr || !copy_failure_.empty(); }
    // Between frames while busy(): `done` false while the trial runs; else true, and the new
    // build's scene, started with `live` as its values, or null with `why` set (one line,
    // naming the files as the user gave them, never the copies) when it cannot take over.
    std::unique_ptr<qel_scene> finish(qel_scene& running, const std::vector<qel_input_value>& live, bool& done,
                                      std::string& why);

private:
    // The settings with the plug-in files copied into a new private folder.
    qel_scene_settings copied(std::string& folder, std::string (&copies)[2]);
    // `text` with the copies' paths put back as the user gave them.
    std::string as_given(std::string text, const std::string (&copies)[2]) const;

    // The new build loaded here, once its trial passed.
    std::unique_ptr<qel_scene> load(qel_scene& running, const std::vector<qel_input_value>& live, std::string& why);
    void drop_copies();

    qel_scene_settings settings_;
    // The build being tried: its copies and its trial.
    std::string copies_folder_;
    std::string copies_[2];
    qel_scene_settings copied_settings_;
    std::unique_ptr<qel_reload_trial> trial_;
    std::string copy_failure_;   // why the build being tried could not be copied
};
