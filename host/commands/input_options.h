// The options that set a module's inputs, spelled the same by render and view:
//   --set NAME=VALUE, --set NAME=FROM:TO   a float or int input held or animated over the run
//   --set NAME=FILE.png                    a texture input
// and their short forms --trans-position V, --tex0 FILE and --tex1 FILE. The names and types
// are checked once the module has created its parameters: a name it lacks is refused with the
// list of the inputs it has.
#pragma once

#include "commands/command_line.h"
#include "commands/option_values.h"
#include "loading/module_session.h"
#include "scene/host_scene.h"

#include <optional>
#include <string>
#include <vector>

struct qel_input_options {
    // --set position=... on a command that drives position itself is taken as this (render's
    // --position); none: the command refuses it.
    qel_float_range* positions = nullptr;
    // Whether trans_position may be animated; view's keys move it, so there it is one value.
    bool trans_position_ranges = true;
    const char* command = "render";

    // Takes --set, --trans-position, --tex0 or --tex1 into `scene` or the list below. False,
    // taking nothing, for any other option.
    bool take(qel_command_line& line, const std::string& name, qel_scene_settings& scene);

    // The --set values for the scene's set_inputs: each name found among the module's inputs
    // and its value read by the input's type. Throws qel_host_failure (exit code 2) naming
    // the option and listing the module's inputs.
    std::vector<qel_input_value> resolve(qel_module_session& session) const;

    struct raw_setting {
        std::string label;   // "--set NAME=VALUE" as given
        std::string name;
        std::string value;
    };
    std::vector<raw_setting> settings;   // --set NAME=VALUE for the other inputs, in order
};

// "position (float), trans_position (float), tex0 (texture), ..." of a module's inputs.
std::string qel_input_list(qel_module_session& session);
