// SPDX-License-Identifier: MIT
// One value for one input of a module, by name: what every front end turns its own short forms
// into (command-line options, a bridge's parameters, the values a validator drives), so that the scene
// takes one list and checks each name and type against the parameters the module created.
//
// A value is a number (float and int inputs) or a vector of 3 or 4 (float3 and float4 inputs),
// held or animated from `from` at the start to `to` at the end, component by component, or a
// texture: a PNG file, one of the built-in pictures, or one the front
// end supplies itself (qel_scene::set_texture). A required value is one the user asked for: a
// module without that input is refused. The others are the front end's defaults, applied only
// where the module has the input. A value is for the module itself or for its child module
// (qel_input_target::child), whose inputs are checked the same way.
//
// Thread: a plain value.
#pragma once

#include <array>
#include <string>
#include <utility>

enum class qel_input_need { required, if_present };
enum class qel_input_target { module, child };
enum class qel_builtin_picture { base, detail };

// How messages name a built-in picture.
inline const char* qel_builtin_picture_label(qel_builtin_picture picture)
{
    return picture == qel_builtin_picture::detail ? "built-in detail texture" : "built-in base texture";
}

struct qel_input_value {
    enum class form { number, texture_file, builtin_texture, own_texture };

    std::string name;
    std::string label;   // how the caller names it in messages (its option as given), or empty
    form kind = form::number;
    qel_input_need need = qel_input_need::required;
    qel_input_target target = qel_input_target::module;
    int components = 1;                 // of a number: 1 (float, int), 3 (float3) or 4 (float4)
    std::array<double, 4> from{};       // a number at the start, components beyond it 0
    std::array<double, 4> to{};         // and at the end; equal to from: held still
    std::string file;    // a texture_file's PNG
    qel_builtin_picture picture = qel_builtin_picture::base;

    bool is_texture() const { return kind != form::number; }
    bool animated() const { return kind == form::number && from != to; }

    static qel_input_value number(std::string name, std::string label, double from, double to,
                                  qel_input_need need = qel_input_need::required)
    {
        return vector(std::move(name), std::move(label), 1, {from, 0.0, 0.0, 0.0}, {to, 0.0, 0.0, 0.0}, need);
    }
    // A float3 (components 3) or float4 (components 4) value.
    static qel_input_value vector(std::string name, std::string label, int components,
                                  const std::array<double, 4>& from, const std::array<double, 4>& to,
                                  qel_input_need need = qel_input_need::required)
    {
        qel_input_value value = named(std::move(name), std::move(label), form::number, need);
        value.components = components;
        value.from = from;
        value.to = to;
        return value;
    }
    static qel_input_value texture_file(std::string name, std::string label, std::string file,
                                        qel_input_need need = qel_input_need::required)
    {
        qel_input_value value = named(std::move(name), std::move(label), form::texture_file, need);
        value.file = std::move(file);
        return value;
    }
    static qel_input_value builtin_texture(std::string name, std::string label, qel_builtin_picture picture,
                                           qel_input_need need = qel_input_need::if_present)
    {
        qel_input_value value = named(std::move(name), std::move(label), form::builtin_texture, need);
        value.picture = picture;
        return value;
    }
    static qel_input_value own_texture(std::string name, std::string label,
                                       qel_input_need need = qel_input_need::required)
    {
        return named(std::move(name), std::move(label), form::own_texture, need);
    }

    // The same value for the child module's input of that name.
    qel_input_value for_child() const
    {
        qel_input_value value = *this;
        value.target = qel_input_target::child;
        return value;
    }

private:
    static qel_input_value named(std::string name, std::string label, form kind, qel_input_need need)
    {
        qel_input_value value;
        value.name = std::move(name);
        value.label = std::move(label);
        value.kind = kind;
        value.need = need;
        return value;
    }
};
