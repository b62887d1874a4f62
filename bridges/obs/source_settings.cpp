// SPDX-License-Identifier: MIT
#include "source_settings.h"

#include "flight_position.h"

#include <obs-module.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Translates between OBS's stored settings and the values the renderer takes. One function sets
// defaults, one builds the controls and one reads the result back, all driven by the same config,
// so the setting names and limits in the three must agree. Choices are saved as strings and turned
// into enum values by their index in the tables below. Reading checks ranges again, because stored
// settings need not have come through the controls.
struct choice {
    const char* value;      // as saved
    const char* text_key;   // the locale text shown
};

// The index is cast to qel_flight_end, so the order must follow its enumerators. The first entry
// is both the default and the fallback.
constexpr choice end_choices[] = {
    {"wrap", "End.Wrap"},
    {"bounce", "End.Bounce"},
    {"stop", "End.Stop"},
};
// Same rule for qel_obs_fit; qel_obs_default_fit also indexes this table when the defaults are
// set.
constexpr choice fit_choices[] = {
    {"bars", "Fit.Bars"},
    {"stretch", "Fit.Stretch"},
    {"crop", "Fit.Crop"},
};

// Null and "" both mean no position input; speed, start and end are then neither offered nor read.
bool has_position(const qel_obs_config& config)
{
    return config.position_input != nullptr && config.position_input[0] != '\0';
}

// The index of `value` among the choices; `fallback` when it is none of them.
template <std::size_t N>
int choice_index(const choice (&choices)[N], const char* value, int fallback)
{
    // The match is exact, so "Wrap" or a null value gives the fallback.
    for (std::size_t i = 0; i < N; ++i)
        if (value != nullptr && std::strcmp(value, choices[i].value) == 0)
            return int(i);
    return fallback;
}

template <std::size_t N>
void add_choices(obs_properties_t* props, const char* name, const char* text_key, const choice (&choices)[N])
{
    obs_property_t* list =
        obs_properties_add_list(props, name, obs_module_text(text_key), OBS_COMBO_TYPE_LIST, OBS_COMBO_FORMAT_STRING);
    // The label is translated but the saved value is not, so settings survive a change of
    // language.
    for (const choice& c : choices)
        obs_property_list_add_string(list, obs_module_text(c.text_key), c.value);
}

double number_in(obs_data_t* settings, const qel_obs_number& number)
{
    const double value = obs_data_get_double(settings, number.name);
    // Tested before clamping because a NaN would pass through std::clamp unchanged. With a range
    // of 0 to 1, 1.5 becomes 1, while an infinity becomes the initial value.
    return std::isfinite(value) ? std::clamp(value, number.low, number.high) : number.initial;
}

int int_in(obs_data_t* settings, const char* name, int low, int high)
{
    // Clamped as long long before narrowing: an fps of 4294967297 gives 240, where narrowing first
    // would give 1.
    return int(std::clamp<long long>(obs_data_get_int(settings, name), low, high));
}

void add_number(obs_properties_t* props, const qel_obs_number& number, const char* text_key)
{
    obs_properties_add_float_slider(props, number.name, obs_module_text(text_key), number.low, number.high,
                                    number.step);
}

} // namespace

void qel_obs_set_defaults(const qel_obs_config& config, obs_data_t* settings)
{
    obs_data_set_default_int(settings, "width", config.width);
    obs_data_set_default_int(settings, "height", config.height);
    obs_data_set_default_int(settings, "fps", config.fps);
    // These defaults use literal names while number_in reads by the config's names, so
    // config.speed and config.start must be named "speed" and "start".
    if (has_position(config)) {
        obs_data_set_default_double(settings, "speed", config.speed.initial);
        obs_data_set_default_double(settings, "start", config.start.initial);
        obs_data_set_default_string(settings, "end", end_choices[0].value);
    }
    for (int i = 0; i < config.number_count; ++i)
        obs_data_set_default_double(settings, config.numbers[i].name, config.numbers[i].initial);
    for (int i = 0; i < config.texture_count; ++i)
        obs_data_set_default_string(settings, config.textures[i].name, "");
    obs_data_set_default_string(settings, "fit", fit_choices[int(qel_obs_default_fit)].value);
    obs_data_set_default_bool(settings, "child", config.child_initial);
}

qel_obs_values qel_obs_read_settings(const qel_obs_config& config, obs_data_t* settings)
{
    // Starting from the initial values sizes numbers and textures for the indexed writes below,
    // and leaves speed, start and end set when there is no position input.
    qel_obs_values values = qel_obs_values::initial(config);
    // The lower limit of 1 turns a stored 0 into a frame that still has pixels.
    values.width = int_in(settings, "width", 1, qel_obs_max_side);
    values.height = int_in(settings, "height", 1, qel_obs_max_side);
    values.fps = int_in(settings, "fps", 1, 240);
    if (has_position(config)) {
        values.speed = number_in(settings, config.speed);
        values.start = number_in(settings, config.start);
        values.end = qel_flight_end(choice_index(end_choices, obs_data_get_string(settings, "end"), 0));
    }
    for (int i = 0; i < config.number_count; ++i)
        values.numbers[std::size_t(i)] = number_in(settings, config.numbers[i]);
    for (int i = 0; i < config.texture_count; ++i) {
        const char* path = obs_data_get_string(settings, config.textures[i].name);
        // A std::string must not be built from null; empty selects the built-in picture.
        values.textures[std::size_t(i)] = path != nullptr ? path : "";
    }
    values.fit = qel_obs_fit(choice_index(fit_choices, obs_data_get_string(settings, "fit"), int(qel_obs_default_fit)));
    values.child = obs_data_get_bool(settings, "child");
    return values;
}

obs_properties_t* qel_obs_make_properties(const qel_obs_config& config)
{
    obs_properties_t* props = obs_properties_create();
    obs_properties_add_int(props, "width", obs_module_text("Width"), 1, qel_obs_max_side, 1);
    obs_properties_add_int(props, "height", obs_module_text("Height"), 1, qel_obs_max_side, 1);
    obs_properties_add_int(props, "fps", obs_module_text("FrameRate"), 1, 240, 1);
    if (has_position(config)) {
        add_number(props, config.speed, "Speed");
        add_number(props, config.start, "Start");
        add_choices(props, "end", "End", end_choices);
    }
    // A listed input's name doubles as its locale key, unlike speed and start above.
    for (int i = 0; i < config.number_count; ++i)
        add_number(props, config.numbers[i], config.numbers[i].name);
    for (int i = 0; i < config.texture_count; ++i)
        obs_properties_add_path(props, config.textures[i].name, obs_module_text(config.textures[i].name),
                                OBS_PATH_FILE, obs_module_text("PngFilter"), nullptr);
    add_choices(props, "fit", "Fit", fit_choices);
    obs_properties_add_bool(props, "child", obs_module_text("Child"));
    return props;
}
