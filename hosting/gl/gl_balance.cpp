// SPDX-License-Identifier: MIT
#include "gl/gl_balance.h"

#include <GL/gl.h>

#include <cstdio>

namespace {

// A context that has lost itself can report errors for ever; stop after this many.
constexpr int most_errors_reported = 16;

// The value starts at -1 because glGetIntegerv writes nothing when it fails. A failed query then
// yields a depth no real stack has, as these stacks are never less than 1 deep.
int read_integer(GLenum which)
{
    GLint value = -1;
    glGetIntegerv(which, &value);
    return value;
}

const char* error_name(GLenum error)
{
    switch (error) {
    case GL_INVALID_ENUM: return "GL_INVALID_ENUM";
    case GL_INVALID_VALUE: return "GL_INVALID_VALUE";
    case GL_INVALID_OPERATION: return "GL_INVALID_OPERATION";
    case GL_STACK_OVERFLOW: return "GL_STACK_OVERFLOW";
    case GL_STACK_UNDERFLOW: return "GL_STACK_UNDERFLOW";
    case GL_OUT_OF_MEMORY: return "GL_OUT_OF_MEMORY";
    // Null makes qel_drain_gl_errors() print the number instead: GL_INVALID_FRAMEBUFFER_OPERATION
    // has no case here and comes out as "0x0506".
    default: return nullptr;
    }
}

} // namespace

qel_gl_stack_depths qel_gl_stack_depths::read()
{
    qel_gl_stack_depths depths;
    depths.modelview = read_integer(GL_MODELVIEW_STACK_DEPTH);
    depths.projection = read_integer(GL_PROJECTION_STACK_DEPTH);
    depths.texture = read_integer(GL_TEXTURE_STACK_DEPTH);
    return depths;
}

std::string qel_gl_stack_depths::text() const
{
    return "modelview " + std::to_string(modelview) + ", projection " + std::to_string(projection)
        + ", texture " + std::to_string(texture);
}

std::string qel_drain_gl_errors()
{
    std::string errors;
    for (int i = 0; i < most_errors_reported; ++i) {
        // Each call returns one recorded error and clears it, so a single call could leave others
        // behind to be blamed on a later frame.
        const GLenum error = glGetError();
        if (error == GL_NO_ERROR)
            break;
        if (!errors.empty())
            errors += ", ";
        if (const char* name = error_name(error)) {
            errors += name;
        } else {
            // Room for "0x", the eight hex digits a 32-bit value can need, and the terminator.
            char code[16];
            std::snprintf(code, sizeof code, "0x%04X", unsigned(error));
            errors += code;
        }
    }
    return errors;
}
