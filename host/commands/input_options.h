// SPDX-License-Identifier: MIT
// The options that set a module's inputs, spelled the same by render and view:
//   --set NAME=VALUE, --set NAME=FROM:TO   a float or int input held or animated over the run
//   --set NAME=X,Y,Z[,W], ...:X,Y,Z[,W]    a float3 or float4 input, likewise
//   --set NAME=FILE.png                    a texture input
//   --set child.NAME=...                   an input of the child module (--child PLUGIN)
// and their short forms --position FROM:TO (render), --trans-position V, --tex0 FILE and
// --tex1 FILE. Each becomes one named value of the scene's list (scene/input_value.h),
// after the command's defaults, which apply only where the module has the input. The names
// of --set and their types are checked once the module (and the child module) has created its
// parameters: a name it lacks is refused with the list of the inputs it has.
//
// Thread: the command's.
// Owns: the values given, until resolve() turns them into the scene's list.
// Throws: qel_failure (bad_request), naming the option.
// Order: take() for each option, then resolve() once the module has created its parameters.
#pragma once

#include "commands/command_line.h"
#include "commands/option_values.h"
#include "loading/module_session.h"
#include "scene/input_value.h"
#include "scene/module_scene.h"
#include "engine_conventions.h"

#include <string>
#include <utility>
#include <vector>

struct qel_input_options {
    const char* command = "render";
    // Whether the command takes position from the user (render's --position, also as
    // --set position=...); view moves it itself and refuses both.
    bool takes_position = true;
    // Whether trans_position may be animated; view's keys move it, so there it is one value.
    bool trans_position_ranges = true;
    // The command's defaults for the position and trans_position inputs (render's unless the
    // command sets its own), and what was given last for them.
    qel_float_range positions{qel_tunnel_first_position, qel_tunnel_last_position};
    float trans_position = qel_tunnel_trans_position;

    // Takes --set, --position, --trans-position, --tex0 or --tex1. False, taking nothing, for
    // any other option. Throws qel_failure (bad_request) for a malformed value.
    bool take(qel_command_line& line, const std::string& name);

    // The command's defaults alone, as resolve() starts the list with them: the built-in
    // pictures on tex0 and tex1, then trans_position and position (held at 0 where the command
    // moves it itself), each only where the module has the input.
    std::vector<qel_input_value> defaults() const;

    // The scene's list: the command's defaults (the built-in pictures on tex0 and tex1,
    // positions and trans_position), then what was given, in the order given, each --set
    // value read by the type of the input of that name of the scene's module, or of its child
    // module for child.NAME. Throws qel_failure (bad_request) naming the option and listing
    // the module's inputs, or saying why there is no child module.
    std::vector<qel_input_value> resolve(qel_scene& scene) const;

    // The files given as inputs, each with its option as written ("--tex0 t.png"): the
    // texture files, and a --set value of an input whose type is not yet known that names a
    // file that is there.
    std::vector<std::pair<std::string, std::string>> files() const;

private:
    // One option as given: typed already (the short forms), or a --set value whose type
    // is the module's to tell.
    struct given_value {
        qel_input_value value;
        bool typed = true;
        std::string text = {};   // a --set value as written
    };
    std::vector<given_value> given_;
};

// "position (float), trans_position (float), tex0 (texture), ..." of a module's inputs.
std::string qel_input_list(qel_module_session& session);
