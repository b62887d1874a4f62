// SPDX-License-Identifier: MIT
#include "qel_texture.h"

#include <GL/gl.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <typeinfo>

namespace qel_detail {

// The neutral transform a handle creates, with its reference count beside it. The host and
// the plug-in each link their own copy of this code and hand handles to each other, so a
// transform is recognised by its type's name, which both copies share, rather than by
// address of a type_info or vtable, which each copy has its own of.
//
// Handles that share a transform may be copied and destroyed on different threads at once,
// so the count is atomic. Taking a reference needs no ordering (the taker already holds one
// through the handle it copies); dropping one releases this thread's uses of the transform,
// and the thread that drops the last acquires all of them before it deletes.
class qel_transform_shared_neutral final : public qel_transform_neutral {
public:
    std::atomic<std::uint32_t> references{1};
    qel_transform_shared_neutral() : qel_transform_neutral(nullptr) {}
};
// The host's copy of this code and the plug-in's count on the same object, so the count must
// be a plain lock-free word, laid out as the integer it replaced.
static_assert(std::atomic<std::uint32_t>::is_always_lock_free);
static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));

qel_transform_shared_neutral* as_shared(qel_transform_obj* transform)
{
    if (transform == nullptr)
        return nullptr;
    const char* name = typeid(*transform).name();
    if (std::strcmp(name, typeid(qel_transform_shared_neutral).name()) != 0)
        return nullptr;
    return static_cast<qel_transform_shared_neutral*>(transform);
}

void add_reference(qel_transform_obj* transform)
{
    if (auto* shared = as_shared(transform))
        shared->references.fetch_add(1, std::memory_order_relaxed);
}

void drop_reference(qel_transform_obj* transform)
{
    auto* shared = as_shared(transform);
    if (shared != nullptr && shared->references.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete shared;
}

} // namespace qel_detail

using namespace qel_detail;

namespace {

// The integer part of a texel coordinate. A plain conversion is undefined for a NaN or a value
// beyond GLint (a huge size or coordinate); those saturate instead, a NaN giving 0.
GLint truncate_to_glint(double value)
{
    constexpr double lowest = double(std::numeric_limits<GLint>::min());
    constexpr double highest = double(std::numeric_limits<GLint>::max());
    if (std::isnan(value))
        return 0;
    if (value <= lowest)
        return std::numeric_limits<GLint>::min();
    if (value >= highest)
        return std::numeric_limits<GLint>::max();
    return GLint(value);
}

} // namespace

qel_texture::qel_texture(std::uint32_t gl_name, std::uint32_t gl_target)
    : aux_word_4(0), texture_info(gl_name, gl_target), aux_word_5(0)
{
    texture_info.size_x = 0;
    texture_info.size_y = 0;
    texture_info.aux_word = 0;
    transform = new qel_transform_shared_neutral();
    valid = true;
}

qel_texture::qel_texture(const qel_texture& other)
    : transform(nullptr)
{
    *this = other;
}

qel_texture& qel_texture::operator=(const qel_texture& other)
{
    aux_word_1 = other.aux_word_1;
    aux_byte_1 = other.aux_byte_1;
    aux_word_2 = other.aux_word_2;
    aux_word_3 = other.aux_word_3;
    aux_byte_2 = other.aux_byte_2;
    label = other.label;
    valid = other.valid;
    aux_word_4 = other.aux_word_4;
    if (transform != other.transform) {
        add_reference(other.transform);
        drop_reference(transform);
        transform = other.transform;
    }
    texture_info = other.texture_info;
    aux_word_5 = other.aux_word_5;
    return *this;
}

qel_texture::~qel_texture()
{
    drop_reference(transform);
}

void qel_texture::generate_name()
{
    GLuint name = 0;
    glGenTextures(1, &name);
    texture_info.gl_name = name;
    texture_info.gl_target = qel_gl_texture_2d;
}

bool qel_texture::bind()
{
    if (texture_info.gl_name == 0)
        return false;
    glEnable(texture_info.gl_target);
    glBindTexture(texture_info.gl_target, texture_info.gl_name);
    return true;
}

void qel_texture::unbind()
{
    if (texture_info.gl_name != 0)
        glDisable(texture_info.gl_target);
}

void qel_texture::emit_tex_coord(float s, float t)
{
    if (texture_info.gl_target == qel_gl_texture_rectangle) {
        // The product of two floats is exact in double; then truncate toward zero.
        const double ps = double(texture_info.size_x) * double(s);
        const double pt = double(texture_info.size_y) * double(t);
        glTexCoord2i(truncate_to_glint(ps), truncate_to_glint(pt));
    } else {
        glTexCoord2f(s, t);
    }
}

void qel_texture::release()
{
    if (texture_info.gl_name == 0)
        return;
    glDeleteTextures(1, &texture_info.gl_name);
    texture_info.gl_name = 0;
    texture_info.gl_target = 0;
    valid = false;
}
