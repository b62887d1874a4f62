// SPDX-License-Identifier: MIT
// Parameters: the named, typed value holders through which a module meets its host.
//
// A module creates its parameters with qel_param_list::create in the two lists the host hands
// to create_parameters, keeps non-owning pointers to them, reads inputs (value_at for floats,
// current_value for textures) and writes outputs (set_value). The host owns the lists and the
// parameters and destroys the parameters through their virtual destructor; a list releases
// only its pointer storage. store_default and restore_default are the host's; no module calls
// them.
//
// Layout (x86-64): qel_module_param_abs is vptr @0, aux_int_1 @8, type_code @12, name @16,
// aux_int_2 @40, has_value @44, changed @45, creation_flag_1 @46, creation_flag_2 @47; 48 bytes.
// qel_module_param adds current_values @48, mirror_values @56, default_values @64,
// has_default @72; 80 bytes. Dispatch table: store_default, restore_default, then the complete
// and the deleting destructor.
#pragma once

#include "qel_array.h"
#include "qel_text.h"
#include "qel_texture.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>

enum qel_param_type : std::uint32_t {
    param_int = 0,
    param_render = 1,
    param_float3 = 2,
    param_texture = 5,
    param_float = 6,
    param_float4 = 7,
};

class qel_module_param_abs {
public:
    std::int32_t aux_int_1 = 0;
    std::int32_t type_code;          // written by qel_param_list::create
    qel_text name;                   // the parameter's own copy of its name
    std::int32_t aux_int_2 = 0;
    bool has_value = false;          // current_values holds a value
    bool changed = false;            // set by set_value; nothing here clears it
    bool creation_flag_1 = false;    // written by create
    bool creation_flag_2 = false;    // written by create

    explicit qel_module_param_abs(const char* param_name) : name(param_name) {}
    qel_module_param_abs(const qel_module_param_abs&) = delete;
    qel_module_param_abs& operator=(const qel_module_param_abs&) = delete;

    virtual void store_default() = 0;
    virtual void restore_default() = 0;
    virtual ~qel_module_param_abs() = default;
};

// Tag tells render parameters (1) from plain integers (0); T is the value type; N the arity.
template <int Tag, typename T, int N>
class qel_module_param : public qel_module_param_abs {
public:
    T* current_values = nullptr;   // the value(s); the three arrays exist together or not at all
    T* mirror_values = nullptr;    // written with current_values, read by nobody here
    T* default_values = nullptr;   // what store_default saved
    bool has_default = false;

    explicit qel_module_param(const char* param_name) : qel_module_param_abs(param_name) {}

    void store_default() override
    {
        if (current_values == nullptr)
            return;
        for (int i = 0; i < N; ++i)
            copy_value(default_values[i], current_values[i]);
        has_default = true;
    }

    void restore_default() override
    {
        if (!has_default || current_values == nullptr)
            return;
        for (int i = 0; i < N; ++i) {
            copy_value(mirror_values[i], default_values[i]);
            copy_value(current_values[i], default_values[i]);
        }
    }

    // index must be below N. The first call creates the three arrays.
    void set_value(T value, std::int32_t index)
    {
        if (current_values == nullptr)
            allocate_arrays();
        copy_value(current_values[index], value);
        copy_value(mirror_values[index], value);
        has_value = true;
        changed = true;
    }

    // Requires a valued parameter and an index below N; checks neither.
    T* value_at(std::int32_t index) { return &current_values[index]; }

    // None until the first set_value.
    T* current_value() { return has_value ? &current_values[0] : nullptr; }

    ~qel_module_param() override
    {
        delete[] mirror_values;
        delete[] default_values;
        delete[] current_values;
    }

private:
    // Plain values are copied bit for bit, so negative zero and NaN payloads survive;
    // textures follow their own copy rule.
    static void copy_value(T& to, const T& from)
    {
        if constexpr (std::is_trivially_copyable_v<T>)
            std::memcpy(&to, &from, sizeof(T));
        else
            to = from;
    }

    // Obtained in the order current, default, mirror; if one fails, those already obtained are
    // released and the parameter stays without arrays. Plain elements stay uninitialised;
    // texture elements are handles holding no GL texture.
    void allocate_arrays()
    {
        std::unique_ptr<T[]> current(new T[N]);
        std::unique_ptr<T[]> defaults(new T[N]);
        std::unique_ptr<T[]> mirror(new T[N]);
        current_values = current.release();
        default_values = defaults.release();
        mirror_values = mirror.release();
    }
};

using qel_param_int = qel_module_param<0, int, 1>;
using qel_param_render = qel_module_param<1, int, 1>;
using qel_param_float3 = qel_module_param<0, float, 3>;
using qel_param_texture = qel_module_param<0, qel_texture, 1>;
using qel_param_float = qel_module_param<0, float, 1>;
using qel_param_float4 = qel_module_param<0, float, 4>;

// The type code of each parameter type: what create<Param>() builds and a host looks for.
template <typename Param>
inline constexpr std::uint32_t qel_param_code_of = ~std::uint32_t(0);   // not a parameter type
template <>
inline constexpr std::uint32_t qel_param_code_of<qel_param_int> = param_int;
template <>
inline constexpr std::uint32_t qel_param_code_of<qel_param_render> = param_render;
template <>
inline constexpr std::uint32_t qel_param_code_of<qel_param_float3> = param_float3;
template <>
inline constexpr std::uint32_t qel_param_code_of<qel_param_texture> = param_texture;
template <>
inline constexpr std::uint32_t qel_param_code_of<qel_param_float> = param_float;
template <>
inline constexpr std::uint32_t qel_param_code_of<qel_param_float4> = param_float4;

class qel_param_list {
public:
    qel_array<qel_module_param_abs*> params;   // in order of creation; not owning

    // Builds a parameter of the instantiation the code selects and appends it. A code outside
    // the table builds nothing, leaves the list as it is and returns none. On allocation
    // failure nothing is appended, nothing leaks, and std::bad_alloc passes to the caller.
    qel_module_param_abs* create(std::uint32_t type_code, const char* name,
                                 bool creation_flag_1, bool creation_flag_2);

    // The same for a parameter type known where it is written: the parameter as its own type,
    // without a cast at the caller. create<qel_param_float>("position") builds what
    // create(param_float, "position", false, false) builds.
    template <typename Param>
    Param* create(const char* name, bool creation_flag_1 = false, bool creation_flag_2 = false)
    {
        static_assert(qel_param_code_of<Param> != ~std::uint32_t(0),
                      "create<Param>: Param is one of the parameter types");
        return static_cast<Param*>(create(qel_param_code_of<Param>, name, creation_flag_1, creation_flag_2));
    }
};
