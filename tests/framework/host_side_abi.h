// SPDX-License-Identifier: MIT
// The plug-in boundary as a separately compiled host sees it: byte offsets of the shared
// records, dispatch-table slot numbers, and the host's own way of making and freeing the records
// it owns. Nothing here includes the framework's headers; every number is derived by hand from
// the field tables (x86-64: pointers and the vptr 8 bytes, int32 and float 4, bool 1, each field
// aligned to its size, records to their largest field).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace host_abi {

// qel_array / qel_text: allocated u32 @0, used u32 @4, storage ptr @8, increment i32 @16,
// spare_value i32 @20.
constexpr std::size_t array_allocated = 0;
constexpr std::size_t array_used = 4;
constexpr std::size_t array_storage = 8;
constexpr std::size_t array_increment = 16;
constexpr std::size_t array_spare_value = 20;
constexpr std::size_t array_size = 24;
constexpr std::int32_t array_default_increment = 100;

// qel_module: vptr @0, host_int_a @8, host_text @16 (24), host_int_b @40, ready @44,
// host_flag_a @45, host_flag_b @46, host_texts @48 (24), host_value @72; 80 bytes.
constexpr std::size_t module_host_int_a = 8;
constexpr std::size_t module_host_text = 16;
constexpr std::size_t module_host_int_b = 40;
constexpr std::size_t module_ready = 44;
constexpr std::size_t module_host_flag_a = 45;
constexpr std::size_t module_host_flag_b = 46;
constexpr std::size_t module_host_texts = 48;
constexpr std::size_t module_host_value = 72;
constexpr std::size_t module_size = 80;

// qel_module_descriptor: one host text @0, module_path @24, summary @48, a host word @72
// (padded to 80), input_spec @80, output_spec @104, component_kind @128; 152 bytes.
constexpr std::size_t descriptor_host_text = 0;
constexpr std::size_t descriptor_module_path = 24;
constexpr std::size_t descriptor_summary = 48;
constexpr std::size_t descriptor_host_word = 72;
constexpr std::size_t descriptor_input_spec = 80;
constexpr std::size_t descriptor_output_spec = 104;
constexpr std::size_t descriptor_component_kind = 128;
constexpr std::size_t descriptor_size = 152;

// qel_module_param_abs: vptr @0, aux_int_1 @8, type_code @12, name @16 (24), aux_int_2 @40,
// has_value @44, changed @45, flags @46 @47; qel_module_param adds current_values @48.
constexpr std::size_t param_type_code = 12;
constexpr std::size_t param_name = 16;
constexpr std::size_t param_has_value = 44;
constexpr std::size_t param_current_values = 48;

// qel_texture: ... label @24 (24), valid @48, aux_word_4 @52, transform @56, texture_info @64
// (size_x, size_y, aux_word, gl_name @76, gl_target @80), aux_word_5 @84; 88 bytes.
constexpr std::size_t texture_valid = 48;
constexpr std::size_t texture_gl_name = 76;
constexpr std::size_t texture_size = 88;

// Parameter type codes and their type words in spec texts.
constexpr std::int32_t type_render = 1;
constexpr std::int32_t type_texture = 5;
constexpr std::int32_t type_float = 6;

// qel_module's dispatch table, in declaration order; then the two destructors.
enum module_slot : int {
    slot_host_hook_a,
    slot_describe,
    slot_create_parameters,
    slot_host_hook_b,
    slot_host_hook_c,
    slot_prepare,
    slot_host_query_flag,
    slot_host_query_text,
    slot_set_host_value,
    slot_host_hook_d,
    slot_begin_render,
    slot_end_render,
    slot_host_hook_e,
    slot_host_hook_f,
    slot_host_hook_g,
    slot_host_hook_h,
    slot_host_hook_i,
    slot_complete_destructor,
    slot_deleting_destructor,
};

// qel_module_param_abs's table: store_default, restore_default, then the two destructors.
constexpr int param_slot_deleting_destructor = 3;

// Itanium C++ ABI on x86-64: `this` comes first. A function returning a class with a
// non-trivial destructor (qel_text) returns through a hidden pointer passed ahead of `this`,
// and hands that pointer back.
using hook_fn = void (*)(void* self, void* host_data);
using describe_fn = void (*)(void* self, void* descriptor);
using create_parameters_fn = void (*)(void* self, void* inputs, void* outputs);
using truth_fn = bool (*)(void* self);
using query_flag_fn = bool (*)(void* self, void* host_data);
using query_text_fn = void* (*)(void* result, void* self, void* host_data);
using set_host_value_fn = void (*)(void* self, std::int32_t value);
using plain_fn = void (*)(void* self);

template <typename Fn>
Fn slot(const void* object, int index)
{
    void* const* table;
    std::memcpy(&table, object, sizeof table);
    return reinterpret_cast<Fn>(table[index]);
}

template <typename T>
T read(const void* record, std::size_t offset)
{
    T value;
    std::memcpy(&value, static_cast<const char*>(record) + offset, sizeof value);
    return value;
}

template <typename T>
void write(void* record, std::size_t offset, T value)
{
    std::memcpy(static_cast<char*>(record) + offset, &value, sizeof value);
}

// The array or text record at `offset` inside `record`.
struct array_view {
    std::uint32_t allocated;
    std::uint32_t used;
    void* storage;
    std::int32_t increment;
    std::int32_t spare_value;
};

inline array_view read_array(const void* record, std::size_t offset)
{
    return {read<std::uint32_t>(record, offset + array_allocated),
            read<std::uint32_t>(record, offset + array_used),
            read<void*>(record, offset + array_storage),
            read<std::int32_t>(record, offset + array_increment),
            read<std::int32_t>(record, offset + array_spare_value)};
}

// The characters a text holds, all `used` of them.
inline std::string read_text(const void* record, std::size_t offset)
{
    const array_view a = read_array(record, offset);
    return a.used == 0 ? std::string() : std::string(static_cast<const char*>(a.storage), a.used);
}

// A text or array record as the host constructs it: empty, no storage, increment 100.
inline void make_empty_array(void* record, std::size_t offset)
{
    write<std::uint32_t>(record, offset + array_allocated, 0);
    write<std::uint32_t>(record, offset + array_used, 0);
    write<void*>(record, offset + array_storage, nullptr);
    write<std::int32_t>(record, offset + array_increment, array_default_increment);
    write<std::int32_t>(record, offset + array_spare_value, 0);
}

// A text holding `chars` in a block the host obtained itself (the plug-in may release it).
inline void make_text(void* record, std::size_t offset, const std::string& chars, std::uint32_t block)
{
    char* storage = new char[block];
    std::memcpy(storage, chars.data(), chars.size());
    write<std::uint32_t>(record, offset + array_allocated, block);
    write<std::uint32_t>(record, offset + array_used, std::uint32_t(chars.size()));
    write<void*>(record, offset + array_storage, storage);
    write<std::int32_t>(record, offset + array_increment, array_default_increment);
    write<std::int32_t>(record, offset + array_spare_value, 0);
}

// Releases the character or pointer block of a text or array record. Such blocks carry no
// element count and their elements need no destruction, so the raw array release is what a
// delete[] of them amounts to on either side of the boundary.
inline void free_plain_array(void* record, std::size_t offset)
{
    ::operator delete[](read<void*>(record, offset + array_storage));
    make_empty_array(record, offset);
}

} // namespace host_abi
