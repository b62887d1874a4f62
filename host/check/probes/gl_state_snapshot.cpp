// SPDX-License-Identifier: MIT
#include "check/probes/gl_state_snapshot.h"

// Records the current GL context's fixed-function state as an ordered list of names and texts, and
// reports the differences between two such lists. The read goes through a small collector that
// queries GL and appends one pair per call, first for context-wide state, then for the first few
// texture units. The comparison matches pairs by position and compares their texts, so the order
// of the queries and the formatting of values are both part of the result. The macro must come
// before the GL headers, which declare the extension functions' prototypes only when it is set.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdio>

namespace {

// More units than this are not looked at: fixed-function modules use the first few.
constexpr int most_texture_units = 4;

struct enum_name {
    GLenum value;
    const char* name;
};

// Searched from the top. GL reuses small numbers for unrelated names, so 0 and 1 always read as
// the blend factors GL_ZERO and GL_ONE; an entry added with a value already here would never be
// found.
const enum_name enum_names[] = {
    {GL_ZERO, "GL_ZERO"}, {GL_ONE, "GL_ONE"}, {GL_SRC_COLOR, "GL_SRC_COLOR"},
    {GL_ONE_MINUS_SRC_COLOR, "GL_ONE_MINUS_SRC_COLOR"}, {GL_SRC_ALPHA, "GL_SRC_ALPHA"},
    {GL_ONE_MINUS_SRC_ALPHA, "GL_ONE_MINUS_SRC_ALPHA"}, {GL_DST_ALPHA, "GL_DST_ALPHA"},
    {GL_ONE_MINUS_DST_ALPHA, "GL_ONE_MINUS_DST_ALPHA"}, {GL_DST_COLOR, "GL_DST_COLOR"},
    {GL_ONE_MINUS_DST_COLOR, "GL_ONE_MINUS_DST_COLOR"}, {GL_SRC_ALPHA_SATURATE, "GL_SRC_ALPHA_SATURATE"},
    {GL_NEVER, "GL_NEVER"}, {GL_LESS, "GL_LESS"}, {GL_EQUAL, "GL_EQUAL"}, {GL_LEQUAL, "GL_LEQUAL"},
    {GL_GREATER, "GL_GREATER"}, {GL_NOTEQUAL, "GL_NOTEQUAL"}, {GL_GEQUAL, "GL_GEQUAL"}, {GL_ALWAYS, "GL_ALWAYS"},
    {GL_MODELVIEW, "GL_MODELVIEW"}, {GL_PROJECTION, "GL_PROJECTION"}, {GL_TEXTURE, "GL_TEXTURE"},
    {GL_COLOR, "GL_COLOR"}, {GL_MODULATE, "GL_MODULATE"}, {GL_REPLACE, "GL_REPLACE"}, {GL_DECAL, "GL_DECAL"},
    {GL_BLEND, "GL_BLEND"}, {GL_ADD, "GL_ADD"}, {GL_COMBINE, "GL_COMBINE"}, {GL_SMOOTH, "GL_SMOOTH"},
    {GL_FLAT, "GL_FLAT"}, {GL_FRONT, "GL_FRONT"}, {GL_BACK, "GL_BACK"}, {GL_FRONT_AND_BACK, "GL_FRONT_AND_BACK"},
    {GL_CW, "GL_CW"}, {GL_CCW, "GL_CCW"}, {GL_POINT, "GL_POINT"}, {GL_LINE, "GL_LINE"}, {GL_FILL, "GL_FILL"},
    {GL_FUNC_ADD, "GL_FUNC_ADD"}, {GL_FUNC_SUBTRACT, "GL_FUNC_SUBTRACT"},
    {GL_FUNC_REVERSE_SUBTRACT, "GL_FUNC_REVERSE_SUBTRACT"}, {GL_MIN, "GL_MIN"}, {GL_MAX, "GL_MAX"},
};

std::string enum_text(GLint value)
{
    for (const enum_name& e : enum_names)
        if (GLint(e.value) == value)
            return e.name;
    // Texture units are numbered consecutively from GL_TEXTURE0, so GL_TEXTURE0 + 2 becomes
    // "GL_TEXTURE2" without a table entry.
    if (value >= GLint(GL_TEXTURE0) && value < GLint(GL_TEXTURE0) + 32)
        return "GL_TEXTURE" + std::to_string(value - GLint(GL_TEXTURE0));
    char text[16];
    // A value without a name still gets a distinct text, so a change to it shows:
    // GL_CONSTANT_COLOR comes out as "0x8001".
    std::snprintf(text, sizeof text, "0x%04X", unsigned(value));
    return text;
}

// %g keeps six significant digits, so values that differ only beyond those give the same text and
// count as unchanged. Four values read like "(1 0.5 0 1)", a single one has no parentheses.
std::string floats_text(const GLfloat* values, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i) {
        char number[32];
        std::snprintf(number, sizeof number, "%g", double(values[i]));
        text += (i ? " " : "") + std::string(number);
    }
    return count > 1 ? "(" + text + ")" : text;
}

class reader {
public:
    // In the order of the calls, which is what lets two snapshots be compared index by index.
    std::vector<std::pair<std::string, std::string>> values;

    void enabled(const std::string& name, GLenum capability)
    {
        values.emplace_back(name, glIsEnabled(capability) ? "on" : "off");
    }
    void integer(const std::string& name, GLenum which)
    {
        // GL leaves the variable alone when a query fails; the zero then stands, and the pair is
        // still added, so later positions do not shift.
        GLint value = 0;
        glGetIntegerv(which, &value);
        values.emplace_back(name, std::to_string(value));
    }
    void enumerated(const std::string& name, GLenum which, int count = 1)
    {
        // Sized for what GL writes, not for `count`: GL_POLYGON_MODE fills two elements whatever
        // the caller asks to see. A query with more than four results must not go through here.
        GLint value[4] = {};
        glGetIntegerv(which, value);
        std::string text;
        for (int i = 0; i < count; ++i)
            text += (i ? " " : "") + enum_text(value[i]);
        values.emplace_back(name, text);
    }
    void boolean(const std::string& name, GLenum which, int count = 1)
    {
        GLboolean value[4] = {};
        glGetBooleanv(which, value);
        std::string text;
        for (int i = 0; i < count; ++i)
            text += (i ? " " : "") + std::string(value[i] ? "true" : "false");
        values.emplace_back(name, text);
    }
    void floats(const std::string& name, GLenum which, int count)
    {
        // Sixteen elements hold a whole matrix, the largest state read here.
        GLfloat value[16] = {};
        glGetFloatv(which, value);
        values.emplace_back(name, floats_text(value, count));
    }
};

} // namespace

// Needs a current GL context. The texture unit selectors are moved during the read and put back
// before it returns; the rest is only queried.
qel_gl_state_snapshot qel_gl_state_snapshot::read()
{
    reader r;
    const std::pair<const char*, GLenum> capabilities[] = {
        {"GL_BLEND", GL_BLEND}, {"GL_DEPTH_TEST", GL_DEPTH_TEST}, {"GL_CULL_FACE", GL_CULL_FACE},
        {"GL_LIGHTING", GL_LIGHTING}, {"GL_LIGHT0", GL_LIGHT0}, {"GL_FOG", GL_FOG}, {"GL_ALPHA_TEST", GL_ALPHA_TEST},
        {"GL_SCISSOR_TEST", GL_SCISSOR_TEST}, {"GL_STENCIL_TEST", GL_STENCIL_TEST}, {"GL_NORMALIZE", GL_NORMALIZE},
        {"GL_COLOR_MATERIAL", GL_COLOR_MATERIAL}, {"GL_POLYGON_OFFSET_FILL", GL_POLYGON_OFFSET_FILL},
        {"GL_LINE_SMOOTH", GL_LINE_SMOOTH}, {"GL_DITHER", GL_DITHER}, {"GL_COLOR_LOGIC_OP", GL_COLOR_LOGIC_OP},
    };
    for (const auto& [name, capability] : capabilities)
        r.enabled(name, capability);
    r.enumerated("GL_BLEND_SRC_RGB", GL_BLEND_SRC_RGB);
    r.enumerated("GL_BLEND_DST_RGB", GL_BLEND_DST_RGB);
    r.enumerated("GL_BLEND_SRC_ALPHA", GL_BLEND_SRC_ALPHA);
    r.enumerated("GL_BLEND_DST_ALPHA", GL_BLEND_DST_ALPHA);
    r.enumerated("GL_BLEND_EQUATION", GL_BLEND_EQUATION_RGB);
    r.enumerated("GL_DEPTH_FUNC", GL_DEPTH_FUNC);
    r.boolean("GL_DEPTH_WRITEMASK", GL_DEPTH_WRITEMASK);
    r.boolean("GL_COLOR_WRITEMASK", GL_COLOR_WRITEMASK, 4);
    r.enumerated("GL_ALPHA_TEST_FUNC", GL_ALPHA_TEST_FUNC);
    r.enumerated("GL_MATRIX_MODE", GL_MATRIX_MODE);
    r.enumerated("GL_SHADE_MODEL", GL_SHADE_MODEL);
    r.enumerated("GL_CULL_FACE_MODE", GL_CULL_FACE_MODE);
    r.enumerated("GL_FRONT_FACE", GL_FRONT_FACE);
    r.enumerated("GL_POLYGON_MODE", GL_POLYGON_MODE, 2);
    r.floats("GL_CURRENT_COLOR", GL_CURRENT_COLOR, 4);
    // GL converts the integer viewport to floats, so it prints as "(0 0 640 480)".
    r.floats("GL_VIEWPORT", GL_VIEWPORT, 4);
    r.floats("GL_LINE_WIDTH", GL_LINE_WIDTH, 1);
    r.floats("GL_POINT_SIZE", GL_POINT_SIZE, 1);
    r.integer("GL_DRAW_FRAMEBUFFER_BINDING", GL_DRAW_FRAMEBUFFER_BINDING);
    r.integer("GL_READ_FRAMEBUFFER_BINDING", GL_READ_FRAMEBUFFER_BINDING);
    r.integer("GL_CURRENT_PROGRAM", GL_CURRENT_PROGRAM);
    r.integer("GL_ARRAY_BUFFER_BINDING", GL_ARRAY_BUFFER_BINDING);
    r.integer("GL_ELEMENT_ARRAY_BUFFER_BINDING", GL_ELEMENT_ARRAY_BUFFER_BINDING);
    r.integer("GL_UNPACK_ALIGNMENT", GL_UNPACK_ALIGNMENT);
    r.integer("GL_PACK_ALIGNMENT", GL_PACK_ALIGNMENT);
    // The stack depths reveal a push left without its pop, even where the values themselves match.
    r.integer("GL_ATTRIB_STACK_DEPTH", GL_ATTRIB_STACK_DEPTH);
    r.integer("GL_CLIENT_ATTRIB_STACK_DEPTH", GL_CLIENT_ATTRIB_STACK_DEPTH);
    r.enabled("GL_VERTEX_ARRAY", GL_VERTEX_ARRAY);
    r.enabled("GL_NORMAL_ARRAY", GL_NORMAL_ARRAY);
    r.enabled("GL_COLOR_ARRAY", GL_COLOR_ARRAY);
    // GL returns matrices column by column, so a translation appears as the 13th to 15th numbers.
    r.floats("GL_MODELVIEW_MATRIX", GL_MODELVIEW_MATRIX, 16);
    r.floats("GL_PROJECTION_MATRIX", GL_PROJECTION_MATRIX, 16);
    // Both selectors are recorded before the loop below moves them.
    r.enumerated("GL_ACTIVE_TEXTURE", GL_ACTIVE_TEXTURE);
    r.enumerated("GL_CLIENT_ACTIVE_TEXTURE", GL_CLIENT_ACTIVE_TEXTURE);

    GLint units = 1;
    glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
    // Kept between 1 and 4: a context with 8 units has 4 read, and a reported 0 still has unit 0
    // read.
    units = units < 1 ? 1 : (units > most_texture_units ? most_texture_units : units);
    GLint active = GL_TEXTURE0, client_active = GL_TEXTURE0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    glGetIntegerv(GL_CLIENT_ACTIVE_TEXTURE, &client_active);
    for (GLint unit = 0; unit < units; ++unit) {
        // Two selectors are needed: the texture enables, bindings, environment and matrix follow
        // the active unit, while GL_TEXTURE_COORD_ARRAY follows the client's.
        glActiveTexture(GLenum(GL_TEXTURE0 + unit));
        glClientActiveTexture(GLenum(GL_TEXTURE0 + unit));
        const std::string on = " (unit " + std::to_string(unit) + ")";
        const std::pair<const char*, GLenum> unit_capabilities[] = {
            {"GL_TEXTURE_1D", GL_TEXTURE_1D}, {"GL_TEXTURE_2D", GL_TEXTURE_2D},
            {"GL_TEXTURE_RECTANGLE", GL_TEXTURE_RECTANGLE}, {"GL_TEXTURE_CUBE_MAP", GL_TEXTURE_CUBE_MAP},
            {"GL_TEXTURE_GEN_S", GL_TEXTURE_GEN_S}, {"GL_TEXTURE_GEN_T", GL_TEXTURE_GEN_T},
            {"GL_TEXTURE_GEN_R", GL_TEXTURE_GEN_R}, {"GL_TEXTURE_GEN_Q", GL_TEXTURE_GEN_Q},
            {"GL_TEXTURE_COORD_ARRAY", GL_TEXTURE_COORD_ARRAY},
        };
        for (const auto& [name, capability] : unit_capabilities)
            r.enabled(name + on, capability);
        r.integer("GL_TEXTURE_BINDING_2D" + on, GL_TEXTURE_BINDING_2D);
        r.integer("GL_TEXTURE_BINDING_RECTANGLE" + on, GL_TEXTURE_BINDING_RECTANGLE);
        r.integer("GL_TEXTURE_BINDING_CUBE_MAP" + on, GL_TEXTURE_BINDING_CUBE_MAP);
        GLint mode = 0;
        // The environment mode has a query of its own, outside glGetIntegerv, so its pair is added
        // directly instead of through enumerated().
        glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
        r.values.emplace_back("GL_TEXTURE_ENV_MODE" + on, enum_text(mode));
        r.floats("GL_TEXTURE_MATRIX" + on, GL_TEXTURE_MATRIX, 16);
    }
    // Without this the last unit read would stay selected, and the snapshot itself would change
    // what it measures.
    glActiveTexture(GLenum(active));
    glClientActiveTexture(GLenum(client_active));

    qel_gl_state_snapshot snapshot;
    snapshot.values_ = std::move(r.values);
    return snapshot;
}

std::vector<std::string> qel_gl_state_snapshot::changes_since(const qel_gl_state_snapshot& before) const
{
    std::vector<std::string> changes;
    // Pairs are matched by index, not by name, so both snapshots should come from contexts with
    // the same number of units read. The shorter list sets the end, and an empty one gives no
    // changes. Blending switched on in between gives "GL_BLEND: off -> on".
    for (std::size_t i = 0; i < values_.size() && i < before.values_.size(); ++i)
        if (values_[i].second != before.values_[i].second)
            changes.push_back(values_[i].first + ": " + before.values_[i].second + " -> " + values_[i].second);
    return changes;
}
