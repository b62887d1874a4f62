// SPDX-License-Identifier: MIT
// The records the host shares with the plug-in, laid out as the host compiles them: every
// expected offset and size is derived here from the field tables (field types in declared order,
// x86-64 System V alignment), not taken from our headers, and compared with what our headers
// produce.
#include "qel_array.h"
#include "qel_mat4.h"
#include "qel_module.h"
#include "qel_module_descriptor.h"
#include "qel_param.h"
#include "qel_text.h"
#include "qel_texture.h"
#include "qel_transform.h"
#include "qel_vec3.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

// The tables below give each pointer and vptr 8 bytes, so the derived offsets hold only where
// pointers have that size.
static_assert(sizeof(void*) == 8, "the shared layout is fixed for x86-64");

namespace {

// ---- field tables -------------------------------------------------------------------------

struct field_kind {
    std::size_t size;
    std::size_t align;
};

// x86-64 System V sizes and alignments of the scalar field types.
constexpr field_kind vptr{8, 8};
constexpr field_kind pointer{8, 8};
constexpr field_kind int32{4, 4};
constexpr field_kind uint32{4, 4};
constexpr field_kind float32{4, 4};
constexpr field_kind boolean{1, 1};
constexpr field_kind byte{1, 1};

// One row of a record's table. The name appears in failure messages, and expect_layout also relies
// on the exact name "vptr" for the first row of a polymorphic record.
struct field {
    std::string name;
    // Either a scalar kind or the whole of a nested record computed by lay_out, which lets one
    // table be built on another.
    field_kind kind;
};

struct derived_layout {
    // One offset per table row in the same order, with the vptr's own 0 included where there is
    // one.
    std::vector<std::size_t> offsets;
    field_kind whole;
};

// Each field at the next multiple of its alignment; the record's alignment is the largest field
// alignment and its size is rounded up to it. A derived class continues its base's list (all
// bases here end without tail padding, so the Itanium data-size rule changes nothing).
derived_layout lay_out(const std::vector<field>& fields)
{
    // Alignment starts at 1, the smallest possible, so the final division is valid even for an
    // empty list, which gives size 0.
    derived_layout out{{}, {0, 1}};
    std::size_t end = 0;
    for (const field& f : fields) {
        // Integer division rounds up to a multiple of the alignment: with end 12 and align 8, (12
        // + 7) / 8 * 8 is 16, while an end already at 16 stays at 16.
        end = (end + f.kind.align - 1) / f.kind.align * f.kind.align;
        out.offsets.push_back(end);
        end += f.kind.size;
        out.whole.align = std::max(out.whole.align, f.kind.align);
    }
    // Tail padding keeps every element of an array of such records aligned. The module table ends
    // at 76 with alignment 8, so its size becomes 80.
    out.whole.size = (end + out.whole.align - 1) / out.whole.align * out.whole.align;
    return out;
}

// Joins a base's rows and a derived class's rows, base first as in memory. The left list is taken
// by value, so the base table itself stays unchanged for its own test.
std::vector<field> operator+(std::vector<field> a, const std::vector<field>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Works out to offsets 0, 4, 8, 16 and 20 and a size of 24: the two leading words fill the space
// before the pointer, so there is no padding.
const std::vector<field> array_fields = {
    {"allocated", uint32}, {"used", uint32}, {"storage", pointer},
    {"increment", int32}, {"spare_value", int32},
};
// Namespace-scope objects in one source file are initialised in order of definition. This must
// therefore stay below array_fields and above each table that uses array_record, or a table would
// be built from a record that is not yet computed.
const field_kind array_record = lay_out(array_fields).whole;

// The array is entered as a single nested field of 24 bytes with alignment 8, so a text has
// exactly the array's size and alignment.
const std::vector<field> text_fields = {{"chars", array_record}};
const field_kind text_record = lay_out(text_fields).whole;

// host_int_a ends at 12 and host_text needs alignment 8, so it starts at 16 and ends at 40.
// host_int_b and the three booleans then fill 40 to 47, and one byte of padding puts host_texts at
// 48 and host_value at 72.
const std::vector<field> module_fields = {
    {"vptr", vptr}, {"host_int_a", int32}, {"host_text", text_record}, {"host_int_b", int32},
    {"ready", boolean}, {"host_flag_a", boolean}, {"host_flag_b", boolean},
    {"host_texts", array_record}, {"host_value", int32},
};

// There is no vptr row, so the first text sits at 0. Three texts end at 72, the word ends at 76,
// and four bytes of padding bring input_spec to 80; the last text ends at 152, which is also the
// size.
const std::vector<field> descriptor_fields = {
    {"host text ahead of module_path", text_record}, {"module_path", text_record},
    {"summary", text_record}, {"host word after summary", int32}, {"input_spec", text_record},
    {"output_spec", text_record}, {"component_kind", text_record},
};

// Five words of four bytes give 20 bytes with alignment 4. The size is not rounded up to 24, and
// the texture table depends on that.
const std::vector<field> texture_info_fields = {
    {"size_x", float32}, {"size_y", float32}, {"aux_word", uint32},
    {"gl_name", uint32}, {"gl_target", uint32},
};
const field_kind texture_info_record = lay_out(texture_info_fields).whole;

// Each single byte is followed by padding up to the next field's alignment: aux_byte_1 at 4 pushes
// aux_word_2 to 8, and aux_byte_2 at 16 pushes label to 24. The texture info covers 64 to 84, so
// aux_word_5 follows directly at 84 and the record ends at 88.
const std::vector<field> texture_fields = {
    {"aux_word_1", uint32}, {"aux_byte_1", byte}, {"aux_word_2", uint32}, {"aux_word_3", uint32},
    {"aux_byte_2", byte}, {"label", text_record}, {"valid", boolean}, {"aux_word_4", uint32},
    {"transform", pointer}, {"texture_info", texture_info_record}, {"aux_word_5", uint32},
};

const std::vector<field> transform_fields = {{"vptr", vptr}, {"inner_transform", pointer}};

// The name covers 16 to 40, aux_int_2 follows, and the four booleans take 44 to 47, so the base
// ends at exactly 48 without tail padding. If a field is added or removed here, check that this
// still holds, because the joined table below depends on it.
const std::vector<field> param_abs_fields = {
    {"vptr", vptr}, {"aux_int_1", int32}, {"type_code", int32}, {"name", text_record},
    {"aux_int_2", int32}, {"has_value", boolean}, {"changed", boolean},
    {"creation_flag_1", boolean}, {"creation_flag_2", boolean},
};
// The derived fields continue at 48: three pointers at 48, 56 and 64, has_default at 72, and then
// tail padding up to 80.
const std::vector<field> param_fields = param_abs_fields + std::vector<field>{
    {"current_values", pointer}, {"mirror_values", pointer}, {"default_values", pointer},
    {"has_default", boolean},
};

const std::vector<field> param_list_fields = {{"params", array_record}};
const std::vector<field> vec3_fields = {{"x", float32}, {"y", float32}, {"z", float32}};
// The sixteen floats are one row because the header holds them in one array member; the size is 64
// but the alignment stays that of a single float.
const std::vector<field> mat4_fields = {{"m[16]", {16 * 4, 4}}};

// ---- what our headers produce -------------------------------------------------------------

// The offset of a member inside a constructed object. offsetof is only defined for
// standard-layout classes and the polymorphic records are not, so the distance is measured
// on a live instance instead.
template <typename Object, typename Class, typename Member>
std::size_t offset_in(const Object& object, Member Class::*member)
{
    // Class is deduced from the member pointer, so for an inherited member it is the base.
    // Converting the object first allows the access, while the distance below is still taken from
    // the start of the whole object.
    const Class& as_class = object;
    return std::size_t(reinterpret_cast<const char*>(&(as_class.*member))
                       - reinterpret_cast<const char*>(&object));
}

// Lays the table out and compares it with measured values, which must come in table order, leaving
// out only the vptr. The ASSERT macros return from this function alone, so a caller goes on to its
// next record after a failure here.
void expect_layout(const char* record, const std::vector<field>& fields,
                   const std::vector<std::size_t>& actual_offsets, std::size_t actual_size,
                   std::size_t actual_align)
{
    const derived_layout expected = lay_out(fields);
    // Polymorphic records list the vptr first; it has no member pointer to measure.
    const std::size_t skipped = fields.size() - actual_offsets.size();
    // The subtraction is unsigned: listing more offsets than fields wraps to a huge number, so
    // this one check catches both too many and too few.
    ASSERT_LE(skipped, 1u) << record << ": test lists the wrong number of fields";
    if (skipped == 1) {
        // A single missing offset is accepted only for the vptr; an ordinary member left out of
        // the list by mistake fails here instead of shifting the comparisons.
        ASSERT_EQ(fields[0].name, "vptr") << record;
    }
    // The shift pairs each measured offset with its own row. For the module, skipped is 1, so the
    // measured host_int_a is compared with expected.offsets[1], which is 8.
    for (std::size_t k = 0; k < actual_offsets.size(); ++k)
        EXPECT_EQ(actual_offsets[k], expected.offsets[k + skipped])
            << record << ": field " << fields[k + skipped].name << " is not where the host reads it";
    // Checked apart from the offsets because a field added at the end moves no other field; it
    // shows up only in the size, unless it fits into tail padding.
    EXPECT_EQ(actual_size, expected.whole.size) << record << ": size differs from the host's";
    EXPECT_EQ(actual_align, expected.whole.align) << record << ": alignment differs from the host's";
}

// The type checks run at compile time for each Element, and the offsets are then compared at run
// time with the one shared table.
template <typename Element>
void expect_array_layout(const char* record)
{
    using A = qel_array<Element>;
    // offsetof is fully defined only for standard-layout classes, so this must hold before the
    // offsets below mean anything.
    static_assert(std::is_standard_layout_v<A>);
    // Signed and unsigned words have the same size and alignment, so the layout comparison cannot
    // tell them apart; the exact types are pinned here.
    static_assert(std::is_same_v<decltype(A::allocated), std::uint32_t>);
    static_assert(std::is_same_v<decltype(A::used), std::uint32_t>);
    static_assert(std::is_same_v<decltype(A::storage), Element*>);
    static_assert(std::is_same_v<decltype(A::increment), std::int32_t>);
    static_assert(std::is_same_v<decltype(A::spare_value), std::int32_t>);
    expect_layout(record, array_fields,
                  {offsetof(A, allocated), offsetof(A, used), offsetof(A, storage),
                   offsetof(A, increment), offsetof(A, spare_value)},
                  sizeof(A), alignof(A));
}

// Elements are reached through a pointer, so a one-byte, a 24-byte and a pointer element must all
// give the same 24-byte record.
TEST(SharedLayout, ArrayOfCharactersTextsAndPointers)
{
    expect_array_layout<char>("qel_array<char>");
    expect_array_layout<qel_text>("qel_array<qel_text>");
    expect_array_layout<qel_module_param_abs*>("qel_array<qel_module_param_abs*>");
}

TEST(SharedLayout, Text)
{
    static_assert(std::is_same_v<decltype(qel_text::chars), qel_array<char>>);
    // A virtual function would put a vptr in front of chars, moving it from 0 to 8 and shifting
    // the fields of every record that embeds a text.
    static_assert(!std::is_polymorphic_v<qel_text>);
    expect_layout("qel_text", text_fields, {offsetof(qel_text, chars)}, sizeof(qel_text),
                  alignof(qel_text));
}

TEST(SharedLayout, Module)
{
    static_assert(std::is_polymorphic_v<qel_module>);
    // A virtual destructor takes part in the vtable, which sizes and offsets do not show, so it is
    // asserted separately.
    static_assert(std::has_virtual_destructor_v<qel_module>);
    static_assert(std::is_same_v<decltype(qel_module::host_int_a), std::int32_t>);
    static_assert(std::is_same_v<decltype(qel_module::host_text), qel_text>);
    static_assert(std::is_same_v<decltype(qel_module::host_int_b), std::int32_t>);
    // Another one-byte type would give the same offsets, so the layout comparison alone would not
    // notice a change from bool.
    static_assert(std::is_same_v<decltype(qel_module::ready), bool>);
    static_assert(std::is_same_v<decltype(qel_module::host_flag_a), bool>);
    static_assert(std::is_same_v<decltype(qel_module::host_flag_b), bool>);
    static_assert(std::is_same_v<decltype(qel_module::host_texts), qel_array<qel_text>>);
    static_assert(std::is_same_v<decltype(qel_module::host_value), std::int32_t>);
    const qel_module m;
    expect_layout("qel_module", module_fields,
                  {offset_in(m, &qel_module::host_int_a), offset_in(m, &qel_module::host_text),
                   offset_in(m, &qel_module::host_int_b), offset_in(m, &qel_module::ready),
                   offset_in(m, &qel_module::host_flag_a), offset_in(m, &qel_module::host_flag_b),
                   offset_in(m, &qel_module::host_texts), offset_in(m, &qel_module::host_value)},
                  sizeof(qel_module), alignof(qel_module));
}

TEST(SharedLayout, ModuleDescriptor)
{
    using D = qel_module_descriptor;
    static_assert(std::is_standard_layout_v<D>);
    static_assert(std::is_same_v<decltype(D::module_path), qel_text>);
    static_assert(std::is_same_v<decltype(D::summary), qel_text>);
    static_assert(std::is_same_v<decltype(D::input_spec), qel_text>);
    static_assert(std::is_same_v<decltype(D::output_spec), qel_text>);
    static_assert(std::is_same_v<decltype(D::component_kind), qel_text>);
    // The two host rows carry descriptive names in the table but are the members
    // host_reserved_text and host_reserved_word here; rows and offsets are matched by position,
    // not by name.
    expect_layout("qel_module_descriptor", descriptor_fields,
                  {offsetof(D, host_reserved_text), offsetof(D, module_path), offsetof(D, summary),
                   offsetof(D, host_reserved_word), offsetof(D, input_spec),
                   offsetof(D, output_spec), offsetof(D, component_kind)},
                  sizeof(D), alignof(D));
}

TEST(SharedLayout, TextureAndTextureInfo)
{
    using I = qel_texture_info;
    using T = qel_texture;
    static_assert(std::is_standard_layout_v<I> && std::is_standard_layout_v<T>);
    static_assert(!std::is_polymorphic_v<T>);
    static_assert(std::is_same_v<decltype(I::size_x), float> && std::is_same_v<decltype(I::size_y), float>);
    static_assert(std::is_same_v<decltype(T::label), qel_text>);
    static_assert(std::is_same_v<decltype(T::valid), bool>);
    static_assert(std::is_same_v<decltype(T::transform), qel_transform_obj*>);
    // Only the size of these two is fixed, so any one-byte type satisfies the test.
    static_assert(sizeof(T::aux_byte_1) == 1 && sizeof(T::aux_byte_2) == 1);
    expect_layout("qel_texture_info", texture_info_fields,
                  {offsetof(I, size_x), offsetof(I, size_y), offsetof(I, aux_word),
                   offsetof(I, gl_name), offsetof(I, gl_target)},
                  sizeof(I), alignof(I));
    expect_layout("qel_texture", texture_fields,
                  {offsetof(T, aux_word_1), offsetof(T, aux_byte_1), offsetof(T, aux_word_2),
                   offsetof(T, aux_word_3), offsetof(T, aux_byte_2), offsetof(T, label),
                   offsetof(T, valid), offsetof(T, aux_word_4), offsetof(T, transform),
                   offsetof(T, texture_info), offsetof(T, aux_word_5)},
                  sizeof(T), alignof(T));
}

TEST(SharedLayout, TransformObject)
{
    static_assert(std::is_polymorphic_v<qel_transform_obj>);
    // Adding a virtual destructor would leave size and offsets as they are but change the vtable,
    // so only this assertion would report it.
    static_assert(!std::has_virtual_destructor_v<qel_transform_obj>);
    // With equal sizes, the neutral transform needs no table of its own.
    static_assert(sizeof(qel_transform_neutral) == sizeof(qel_transform_obj), "neutral adds no member");
    const qel_transform_obj t(nullptr);
    // One measured offset stands against two table rows, so the vptr is the skipped row and
    // inner_transform is expected at 8, in a record of 16 bytes.
    expect_layout("qel_transform_obj", transform_fields,
                  {offset_in(t, &qel_transform_obj::inner_transform)}, sizeof(qel_transform_obj),
                  alignof(qel_transform_obj));
}

// Checks one concrete parameter type against the joined table of base and derived rows. P must be
// constructible from a string, because the offsets are measured on a live object.
template <typename P>
void expect_param_layout(const char* record)
{
    static_assert(std::is_base_of_v<qel_module_param_abs, P>);
    static_assert(std::is_same_v<decltype(P::has_default), bool>);
    const P p("name");
    const qel_module_param_abs& base = p;
    // The joined table assumes that the base's rows come first. With the base at the same address
    // as the whole object, offsets of inherited members count from the same start as those of P's
    // own members.
    ASSERT_EQ(static_cast<const void*>(&base), static_cast<const void*>(&p))
        << record << ": the base must sit at the start";
    using A = qel_module_param_abs;
    // Twelve offsets against thirteen rows, the vptr being the one left out. Inherited members are
    // named through A and the four added ones through P.
    expect_layout(record, param_fields,
                  {offset_in(p, &A::aux_int_1), offset_in(p, &A::type_code), offset_in(p, &A::name),
                   offset_in(p, &A::aux_int_2), offset_in(p, &A::has_value), offset_in(p, &A::changed),
                   offset_in(p, &A::creation_flag_1), offset_in(p, &A::creation_flag_2),
                   offset_in(p, &P::current_values), offset_in(p, &P::mirror_values),
                   offset_in(p, &P::default_values), offset_in(p, &P::has_default)},
                  sizeof(P), alignof(P));
}

TEST(SharedLayout, ParameterBase)
{
    using A = qel_module_param_abs;
    static_assert(std::is_abstract_v<A> && std::has_virtual_destructor_v<A>);
    static_assert(std::is_same_v<decltype(A::aux_int_1), std::int32_t>);
    static_assert(std::is_same_v<decltype(A::type_code), std::int32_t>);
    static_assert(std::is_same_v<decltype(A::name), qel_text>);
    static_assert(std::is_same_v<decltype(A::aux_int_2), std::int32_t>);
    static_assert(std::is_same_v<decltype(A::has_value), bool>);
    static_assert(std::is_same_v<decltype(A::changed), bool>);
    static_assert(std::is_same_v<decltype(A::creation_flag_1), bool>);
    static_assert(std::is_same_v<decltype(A::creation_flag_2), bool>);
    // The base is abstract: measure it inside one instantiation, then check its own size.
    const qel_param_int p("name");
    // Offsets measured in the derived object are valid for the base because the base starts at its
    // address. sizeof and alignof need no object, so they can be applied to the abstract class
    // directly and must give 48 and 8.
    expect_layout("qel_module_param_abs", param_abs_fields,
                  {offset_in(p, &A::aux_int_1), offset_in(p, &A::type_code), offset_in(p, &A::name),
                   offset_in(p, &A::aux_int_2), offset_in(p, &A::has_value), offset_in(p, &A::changed),
                   offset_in(p, &A::creation_flag_1), offset_in(p, &A::creation_flag_2)},
                  sizeof(A), alignof(A));
}

TEST(SharedLayout, EveryParameterInstantiation)
{
    // The values are held through pointers, so neither the value type nor the number of components
    // affects the record: each instantiation checked below must come to 80 bytes.
    static_assert(std::is_same_v<decltype(qel_param_int::current_values), int*>);
    static_assert(std::is_same_v<decltype(qel_param_render::current_values), int*>);
    static_assert(std::is_same_v<decltype(qel_param_float3::current_values), float*>);
    static_assert(std::is_same_v<decltype(qel_param_texture::current_values), qel_texture*>);
    static_assert(std::is_same_v<decltype(qel_param_float::current_values), float*>);
    static_assert(std::is_same_v<decltype(qel_param_float4::current_values), float*>);
    expect_param_layout<qel_param_int>("qel_module_param<0, int, 1>");
    expect_param_layout<qel_param_render>("qel_module_param<1, int, 1>");
    expect_param_layout<qel_param_float3>("qel_module_param<0, float, 3>");
    expect_param_layout<qel_param_texture>("qel_module_param<0, qel_texture, 1>");
    expect_param_layout<qel_param_float>("qel_module_param<0, float, 1>");
    expect_param_layout<qel_param_float4>("qel_module_param<0, float, 4>");
}

TEST(SharedLayout, ParameterList)
{
    static_assert(std::is_same_v<decltype(qel_param_list::params), qel_array<qel_module_param_abs*>>);
    // The list holds nothing but its array, so it must have the array's 24 bytes and alignment 8.
    expect_layout("qel_param_list", param_list_fields, {offsetof(qel_param_list, params)},
                  sizeof(qel_param_list), alignof(qel_param_list));
}

TEST(SharedLayout, VectorAndMatrix)
{
    static_assert(std::is_same_v<decltype(qel_vec3::x), float>);
    // The offset of m says nothing about how many floats it holds; the type fixes sixteen, in
    // agreement with the 64 bytes in the table.
    static_assert(std::is_same_v<decltype(qel_mat4::m), float[16]>);
    expect_layout("qel_vec3", vec3_fields,
                  {offsetof(qel_vec3, x), offsetof(qel_vec3, y), offsetof(qel_vec3, z)},
                  sizeof(qel_vec3), alignof(qel_vec3));
    expect_layout("qel_mat4", mat4_fields, {offsetof(qel_mat4, m)}, sizeof(qel_mat4),
                  alignof(qel_mat4));
}

// The derivation above must itself give the offsets a host is documented to use.
TEST(SharedLayout, DerivationGivesTheHostsOffsets)
{
    // Literal numbers are used on purpose: if a table and a header were changed in the same way,
    // the other tests would still agree with each other, but these would not.
    EXPECT_EQ(array_record.size, 24u);
    EXPECT_EQ(lay_out(module_fields).offsets.back(), 72u) << "host_value";
    EXPECT_EQ(lay_out(module_fields).whole.size, 80u);
    // Index 4 is the fifth row, since the descriptor has no vptr: three texts of 24 and a word end
    // at 76, rounded up to 80.
    EXPECT_EQ(lay_out(descriptor_fields).offsets[4], 80u) << "input_spec";
    EXPECT_EQ(lay_out(texture_fields).whole.size, 88u);
    // The rows end at 73, after the one-byte has_default, and alignment 8 rounds that to 80.
    EXPECT_EQ(lay_out(param_fields).whole.size, 80u);
}

} // namespace
