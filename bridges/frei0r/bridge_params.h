// SPDX-License-Identifier: MIT
// The frei0r parameters of a bridge, their values in an instance, and the mapping of frei0r's
// [0, 1] onto the module's inputs.
//
// Values outside [0, 1] ([-1, 1] for speed) are taken as the nearer end (frei0r's range, which
// a host may not enforce), a bool is true from 0.5 up, and a value that is not a finite number,
// a null pointer or an index out of range is ignored: the instance keeps what it had. So is a
// word for `flight` or `fit` that is none of theirs, with one line saying so (once a word: hosts
// such as MLT set every parameter before every frame).
//
// Thread: a values object on one thread at a time (the instance's calls are one at a time).
// Owns: the values as set, the texture paths copied.
// Throws: nothing of its own: what cannot be taken is ignored.
#pragma once

#include "bridge_config.h"

#include "flight_position.h"
#include "frei0r_api.h"
#include "gl/centred_square.h"

#include <string>
#include <vector>

enum class qel_frei0r_param_kind { speed, start, number, texture, child, flight, fit };

struct qel_frei0r_param {
    qel_frei0r_param_kind kind;
    int type;                                   // F0R_PARAM_DOUBLE, _STRING or _BOOL
    int slot;                                   // among the config's floats or textures
    const char* name;
    const char* explanation;
    const qel_frei0r_float_input* number;       // speed, start and the float inputs
    const qel_frei0r_texture_input* texture;    // the texture inputs
};

// The flight range of a bridge whose module has a position input and a range; none otherwise.
bool qel_frei0r_has_flight(const qel_frei0r_config& config);

int qel_frei0r_param_count(const qel_frei0r_config& config);
// False for an index out of range.
bool qel_frei0r_param_at(const qel_frei0r_config& config, int index, qel_frei0r_param& param);

// [0, 1] (clamped) onto [low, high], and back for an input's initial value.
double qel_frei0r_module_value(const qel_frei0r_float_input& input, double unit);
double qel_frei0r_unit_value(const qel_frei0r_float_input& input, double module_value);

// One instance's parameter values, as frei0r sees them.
class qel_frei0r_values {
public:
    explicit qel_frei0r_values(const qel_frei0r_config& config);

    // frei0r's set and get: `param` points to a double (doubles and bools) or to a char*
    // (strings; get hands out the instance's own text, valid until the next set). Ignored as
    // described above.
    void set(const void* param, int index);
    void get(void* param, int index) const;

    // In the module's units.
    double speed() const;
    double start() const;
    double number(int slot) const;
    // The PNG path of texture slot `slot`; empty: the built-in picture.
    const std::string& texture(int slot) const { return textures_[std::size_t(slot)]; }
    // Every texture slot's path, in the config's order.
    const std::vector<std::string>& textures() const { return textures_; }
    bool child() const { return child_; }
    qel_flight_end flight() const { return flight_; }
    qel_fit fit() const { return fit_; }

    // Where the flight is `seconds` after time 0: start + speed x seconds, past the end of the
    // bridge's flight range as flight() says (qel_flight_position()).
    double position(double seconds) const;

private:
    // Says once that `text` is none of `words` for parameter `name`, which keeps `kept`.
    void refuse(const char* name, const char* text, const char* words, const char* kept);

    const qel_frei0r_config& config_;
    double speed_;
    double start_;
    std::vector<double> numbers_;          // as set, in [0, 1]
    std::vector<std::string> textures_;
    bool child_;
    qel_flight_end flight_ = qel_flight_end::wrap;
    qel_fit fit_ = qel_fit::crop;
    std::string refused_;                  // the last word refused, said once
};
