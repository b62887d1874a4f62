// SPDX-License-Identifier: MIT
#include "bridge_params.h"

#include "bridge_messages.h"
#include "loading/text_string.h"

#include <algorithm>
#include <cmath>

namespace {

// Presents a bridge's configuration as the flat, numbered parameter list a frei0r host sees, and
// keeps one instance's settings for it. Both set and get resolve an index through
// qel_frei0r_param_at, whose order and length must agree with qel_frei0r_param_count. Numbers are
// stored in the host's units, 0 to 1 or for speed -1 to 1, and become module units only when
// speed, start, number or position is called, so get returns the clamped host value.
constexpr char child_name[] = "child";
constexpr char child_explanation[] =
    "Draw the built-in child, a small coloured cube, in the space the module leaves for its children";
constexpr char flight_name[] = "flight";
constexpr char flight_explanation[] =
    "What the flight does past the end of the positions the module shows: wrap (start again where it "
    "started), bounce (fly back, to and fro) or stop (stay at the end)";
constexpr char fit_name[] = "fit";
constexpr char fit_explanation[] =
    "How the square picture fills a frame of another shape: crop (fill it, the overhang cut off), bars "
    "(the whole picture, black bars beside it) or stretch (fill it, stretched)";

bool has_position(const qel_frei0r_config& config)
{
    return config.position_input != nullptr && config.position_input[0] != '\0';
}

double clamped_unit(double value)
{
    return std::clamp(value, 0.0, 1.0);
}

} // namespace

bool qel_frei0r_has_flight(const qel_frei0r_config& config)
{
    return has_position(config) && config.flight_first < config.flight_last;
}

int qel_frei0r_param_count(const qel_frei0r_config& config)
{
    // The last 1 is `fit`, which every bridge has. A position input, one float, two textures and a
    // flight range without a child give 2 + 1 + 2 + 0 + 1 + 1 = 7.
    return (has_position(config) ? 2 : 0) + config.float_count + config.texture_count
           + (config.child_offered ? 1 : 0) + (qel_frei0r_has_flight(config) ? 1 : 0) + 1;
}

// Walks the groups in order, taking each group's size off the index until it falls inside one; the
// remainder is the slot in that group's table. With a position input, one float and two textures,
// index 4 becomes 2, then 1, which is texture slot 1. Returns false and leaves param alone when
// the index is out of range.
bool qel_frei0r_param_at(const qel_frei0r_config& config, int index, qel_frei0r_param& param)
{
    if (index < 0 || index >= qel_frei0r_param_count(config))
        return false;
    int at = index;
    if (has_position(config)) {
        if (at < 2) {
            const qel_frei0r_float_input& input = at == 0 ? config.speed : config.start;
            param = {at == 0 ? qel_frei0r_param_kind::speed : qel_frei0r_param_kind::start, F0R_PARAM_DOUBLE, 0,
                     input.name, input.explanation, &input, nullptr};
            return true;
        }
        at -= 2;
    }
    if (at < config.float_count) {
        const qel_frei0r_float_input& input = config.floats[at];
        param = {qel_frei0r_param_kind::number, F0R_PARAM_DOUBLE, at, input.name, input.explanation, &input, nullptr};
        return true;
    }
    at -= config.float_count;
    if (at < config.texture_count) {
        const qel_frei0r_texture_input& input = config.textures[at];
        param = {qel_frei0r_param_kind::texture, F0R_PARAM_STRING, at, input.name, input.explanation, nullptr, &input};
        return true;
    }
    at -= config.texture_count;
    if (config.child_offered) {
        if (at == 0) {
            param = {qel_frei0r_param_kind::child, F0R_PARAM_BOOL, 0, child_name, child_explanation, nullptr, nullptr};
            return true;
        }
        --at;
    }
    if (at == 0 && qel_frei0r_has_flight(config)) {
        param = {qel_frei0r_param_kind::flight, F0R_PARAM_STRING, 0, flight_name, flight_explanation, nullptr, nullptr};
        return true;
    }
    // The range check at the top leaves only one index unclaimed here, so `fit` needs no test of
    // its own.
    param = {qel_frei0r_param_kind::fit, F0R_PARAM_STRING, 0, fit_name, fit_explanation, nullptr, nullptr};
    return true;
}

// Maps linearly after clamping: with low 2 and high 10, 0.25 gives 4, and anything above 1 gives
// 10.
double qel_frei0r_module_value(const qel_frei0r_float_input& input, double unit)
{
    return input.low + (input.high - input.low) * clamped_unit(unit);
}

double qel_frei0r_unit_value(const qel_frei0r_float_input& input, double module_value)
{
    // A range of zero width would divide by zero; 0 maps back to low, its only value.
    if (input.high == input.low)
        return 0.0;
    return clamped_unit((module_value - input.low) / (input.high - input.low));
}

qel_frei0r_values::qel_frei0r_values(const qel_frei0r_config& config)
    : config_(config),
      speed_(qel_frei0r_unit_value(config.speed, config.speed.initial)),
      start_(qel_frei0r_unit_value(config.start, config.start.initial)),
      textures_(std::size_t(config.texture_count)),
      child_(config.child_offered && config.child_initial)
{
    // Filled in the order of config.floats, so a parameter's slot indexes both.
    for (int i = 0; i < config.float_count; ++i)
        numbers_.push_back(qel_frei0r_unit_value(config.floats[i], config.floats[i].initial));
}

void qel_frei0r_values::set(const void* value, int index)
{
    qel_frei0r_param param{};
    if (value == nullptr || !qel_frei0r_param_at(config_, index, param))
        return;
    if (param.type == F0R_PARAM_STRING) {
        // For a string, value points to the host's char pointer, not to the characters themselves.
        const char* text = *static_cast<const f0r_param_string*>(value);
        if (text == nullptr)
            return;
        if (param.kind == qel_frei0r_param_kind::texture) {
            textures_[std::size_t(param.slot)] = text;
        } else if (param.kind == qel_frei0r_param_kind::flight) {
            // An unknown word leaves the earlier choice in force, and refuse names it in the
            // message.
            if (const auto end = qel_flight_end_of_word(text))
                flight_ = *end;
            else
                refuse(param.name, text, "wrap, bounce or stop", qel_flight_end_word(flight_));
        } else if (const auto fit = qel_fit_of_word(text)) {
            fit_ = *fit;
        } else {
            refuse(param.name, text, "crop, bars or stretch", qel_fit_word(fit_));
        }
        return;
    }
    const double number = *static_cast<const double*>(value);
    // std::clamp lets NaN through, and it would then spread into the position; a value that is not
    // finite keeps the old setting.
    if (!std::isfinite(number))
        return;
    switch (param.kind) {
    case qel_frei0r_param_kind::speed: speed_ = std::clamp(number, -1.0, 1.0); break;
    case qel_frei0r_param_kind::start: start_ = clamped_unit(number); break;
    case qel_frei0r_param_kind::number: numbers_[std::size_t(param.slot)] = clamped_unit(number); break;
    // A bool arrives as a double too, so it is split at one half.
    case qel_frei0r_param_kind::child: child_ = number >= 0.5; break;
    // String kinds have returned above; they are listed so that the switch names every kind.
    case qel_frei0r_param_kind::texture:
    case qel_frei0r_param_kind::flight:
    case qel_frei0r_param_kind::fit: break;
    }
}

void qel_frei0r_values::get(void* value, int index) const
{
    qel_frei0r_param param{};
    if (value == nullptr || !qel_frei0r_param_at(config_, index, param))
        return;
    double* number = static_cast<double*>(value);
    switch (param.kind) {
    case qel_frei0r_param_kind::speed: *number = speed_; break;
    case qel_frei0r_param_kind::start: *number = start_; break;
    case qel_frei0r_param_kind::number: *number = numbers_[std::size_t(param.slot)]; break;
    case qel_frei0r_param_kind::child: *number = child_ ? 1.0 : 0.0; break;
    // The pointer is good only until this texture is next set, which may move the string's
    // storage.
    case qel_frei0r_param_kind::texture:
        // frei0r hands out the instance's own copy; the host must not change or free it.
        *static_cast<f0r_param_string*>(value) = const_cast<char*>(textures_[std::size_t(param.slot)].c_str());
        break;
    case qel_frei0r_param_kind::flight:
        *static_cast<f0r_param_string*>(value) = const_cast<char*>(qel_flight_end_word(flight_));
        break;
    case qel_frei0r_param_kind::fit:
        *static_cast<f0r_param_string*>(value) = const_cast<char*>(qel_fit_word(fit_));
        break;
    }
}

// Remembers only the latest refused text, shared by `flight` and `fit`, so a host that resends the
// same bad word before every frame causes one line, while a different bad word is reported again.
void qel_frei0r_values::refuse(const char* name, const char* text, const char* words, const char* kept)
{
    if (refused_ == text)
        return;
    refused_ = text;
    qel_frei0r_say(config_, std::string(name) + ": \"" + qel_echoed_value(text) + "\" is none of " + words
                                + "; it stays " + kept);
}

// Does not use qel_frei0r_module_value, whose clamp would turn every backward speed into low. With
// low 0 and high 4, a stored -0.5 gives -2 units a second.
double qel_frei0r_values::speed() const
{
    // The line of [0, 1] goes on down to -1: with low 0, as fast backwards as forwards.
    return config_.speed.low + (config_.speed.high - config_.speed.low) * speed_;
}

double qel_frei0r_values::start() const
{
    return qel_frei0r_module_value(config_.start, start_);
}

double qel_frei0r_values::number(int slot) const
{
    return qel_frei0r_module_value(config_.floats[slot], numbers_[std::size_t(slot)]);
}

// Expects seconds, so the caller scales the host's time first. The rule for the end of the flight
// is passed on only when there is a range to apply it to.
double qel_frei0r_values::position(double seconds) const
{
    if (!qel_frei0r_has_flight(config_))
        return qel_flight_position(start(), speed(), seconds);
    return qel_flight_position(start(), speed(), seconds, {config_.flight_first, config_.flight_last}, flight_);
}
