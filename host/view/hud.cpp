// SPDX-License-Identifier: MIT
#include "view/hud.h"

#include "engine_conventions.h"
#include "loading/param_visit.h"
#include "loading/text_string.h"
#include "qel_failure.h"
#include "view/hud_font.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr int glyph_count = qel_hud_last_char - qel_hud_first_char + 1;
// In font pixels: a glyph and the gap after it, a line and the gap under it, the margin.
constexpr int advance = qel_hud_glyph_width + 1;
constexpr int line_height = qel_hud_glyph_height + 3;
constexpr int margin = 3;
// Lines beyond these are not drawn: a module with very many inputs shows the first ones.
constexpr int most_lines = 24;
constexpr int longest_line = 80;
// Font pixels are this many framebuffer pixels for every so many rows of the framebuffer, at
// least one: readable on a large window, not covering a small one.
constexpr int rows_a_scale_step = 360;
constexpr float backdrop_alpha = 0.6f;

std::string printable_ascii(std::string text)
{
    for (char& c : text)
        if (static_cast<unsigned char>(c) < qel_hud_first_char || static_cast<unsigned char>(c) > qel_hud_last_char)
            c = '?';
    return text;
}

// An input's value as a line shows it, into `out` (of `size` bytes).
void format_value(qel_module_param_abs& param, char* out, std::size_t size)
{
    qel_visit_param(param, qel_param_overloads{
                               [&](qel_param_float& p) {
                                   const float* v = p.current_value();
                                   v ? std::snprintf(out, size, "%.4g", double(*v)) : std::snprintf(out, size, "-");
                               },
                               [&](qel_param_int& p) {
                                   const int* v = p.current_value();
                                   v ? std::snprintf(out, size, "%d", *v) : std::snprintf(out, size, "-");
                               },
                               [&](qel_param_float3& p) {
                                   const float* v = p.current_value();
                                   v ? std::snprintf(out, size, "%.3g, %.3g, %.3g", double(v[0]), double(v[1]),
                                                     double(v[2]))
                                     : std::snprintf(out, size, "-");
                               },
                               [&](qel_param_float4& p) {
                                   const float* v = p.current_value();
                                   v ? std::snprintf(out, size, "%.3g, %.3g, %.3g, %.3g", double(v[0]), double(v[1]),
                                                     double(v[2]), double(v[3]))
                                     : std::snprintf(out, size, "-");
                               },
                               [&](qel_param_texture& p) {
                                   const qel_texture* t = p.current_value();
                                   t && t->valid ? std::snprintf(out, size, "%gx%g texture", double(t->texture_info.size_x),
                                                                 double(t->texture_info.size_y))
                                                 : std::snprintf(out, size, "no texture");
                               },
                               [&](auto&) { std::snprintf(out, size, "?"); }});
}

// The state the text is drawn in: flat colours, no texture, lighting, fog, depth, stencil,
// scissor or culling, filled polygons, blended for the backdrop; pixel units, y down.
void set_own_state(int width, int height, GLint texture_units)
{
    for (GLint unit = 0; unit < texture_units; ++unit) {
        glActiveTexture(GLenum(GL_TEXTURE0 + unit));
        for (const GLenum target : {GL_TEXTURE_1D, GL_TEXTURE_2D, GL_TEXTURE_3D, GL_TEXTURE_CUBE_MAP, GL_TEXTURE_GEN_S,
                                    GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q})
            glDisable(target);
    }
    glActiveTexture(GL_TEXTURE0);
    for (const GLenum capability : {GL_LIGHTING, GL_FOG, GL_ALPHA_TEST, GL_DEPTH_TEST, GL_STENCIL_TEST, GL_SCISSOR_TEST,
                                    GL_CULL_FACE, GL_COLOR_LOGIC_OP, GL_COLOR_MATERIAL, GL_NORMALIZE})
        glDisable(capability);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glShadeModel(GL_FLAT);
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0.0, double(width), double(height), 0.0, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

} // namespace

qel_view_hud::qel_view_hud()
{
    glGetIntegerv(GL_MAX_TEXTURE_UNITS, &texture_units_);
    texture_units_ = std::max<GLint>(texture_units_, 1);
    glyph_lists_ = glGenLists(glyph_count);
    if (glyph_lists_ == 0)
        qel_fail(qel_failure_kind::gl, "--hud: no display lists for the heads-up display's font");
    // Each glyph's list draws its lit pixels as unit squares and moves on to the next glyph.
    for (int i = 0; i < glyph_count; ++i) {
        const char* const* rows = qel_hud_glyph(char(qel_hud_first_char + i));
        glNewList(glyph_lists_ + GLuint(i), GL_COMPILE);
        glBegin(GL_QUADS);
        for (int y = 0; y < qel_hud_glyph_height; ++y)
            for (int x = 0; x < qel_hud_glyph_width; ++x)
                if (rows[y][x] == '#') {
                    glVertex2i(x, y);
                    glVertex2i(x + 1, y);
                    glVertex2i(x + 1, y + 1);
                    glVertex2i(x, y + 1);
                }
        glEnd();
        glTranslatef(float(advance), 0.0f, 0.0f);
        glEndList();
    }
}

qel_view_hud::~qel_view_hud()
{
    glDeleteLists(glyph_lists_, glyph_count);
}

void qel_view_hud::show_inputs_of(qel_scene& scene)
{
    inputs_.clear();
    const auto add = [&](qel_module_session& session, const std::string& prefix) {
        qel_param_list& list = session.inputs();
        for (std::uint32_t i = 0; i < list.params.used_count(); ++i) {
            qel_module_param_abs* param = list.params[i];
            const std::string name = qel_to_string(param->name);
            if (param->type_code == param_render || name == qel_position_input)
                continue;
            inputs_.push_back({printable_ascii(prefix + name), param});
        }
    };
    add(scene.session(), "");
    if (qel_child_module* child = scene.child_module())
        add(child->session(), qel_child_input_prefix);
}

void qel_view_hud::draw_text(const char* text, int length, float x, float y, float scale)
{
    glPushMatrix();
    glTranslatef(x, y, 0.0f);
    glScalef(scale, scale, 1.0f);
    glCallLists(length, GL_UNSIGNED_BYTE, text);
    glPopMatrix();
}

void qel_view_hud::draw(int width, int height, const qel_view_state& state, double fps)
{
    char lines[most_lines][longest_line];
    int count = 0;
    std::snprintf(lines[count++], longest_line, "%.1f fps  position %.2f  speed %+.1f%s", fps, double(state.position),
                  double(state.speed), state.paused ? "  paused" : "");
    char value[longest_line];
    for (const shown_input& input : inputs_) {
        if (count == most_lines)
            break;
        format_value(*input.param, value, sizeof value);
        std::snprintf(lines[count++], longest_line, "%.40s %.38s", input.label.c_str(), value);
    }
    int widest = 0;
    for (int i = 0; i < count; ++i) {
        // Formatted numbers are ASCII; anything else shows as '?', as the font has it.
        for (char* c = lines[i]; *c != '\0'; ++c)
            if (static_cast<unsigned char>(*c) < qel_hud_first_char || static_cast<unsigned char>(*c) > qel_hud_last_char)
                *c = '?';
        widest = std::max(widest, int(std::strlen(lines[i])));
    }
    const float scale = float(std::max(1, height / rows_a_scale_step));

    // The state as it was goes on the stacks; the frame's own is set.
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_LIST_BIT
                 | GL_TRANSFORM_BIT | GL_VIEWPORT_BIT | GL_POLYGON_BIT | GL_LIGHTING_BIT | GL_TEXTURE_BIT
                 | GL_SCISSOR_BIT | GL_FOG_BIT | GL_STENCIL_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    // Not every attribute group holds the active unit: it is put back by hand.
    GLint active_texture = GL_TEXTURE0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active_texture);
    set_own_state(width, height, texture_units_);

    // backdrop
    const float right = scale * float(2 * margin + widest * advance);
    const float bottom = scale * float(2 * margin + count * line_height);
    glColor4f(0.0f, 0.0f, 0.0f, backdrop_alpha);
    glRectf(0.0f, 0.0f, right, bottom);

    // text
    glListBase(glyph_lists_ - GLuint(qel_hud_first_char));
    for (int i = 0; i < count; ++i) {
        if (i == 0)
            glColor4f(1.0f, 0.85f, 0.2f, 1.0f);
        else if (i == 1)
            glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
        draw_text(lines[i], int(std::strlen(lines[i])), scale * float(margin),
                  scale * float(margin + i * line_height), scale);
    }

    // put back
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glActiveTexture(GLenum(active_texture));
    glPopAttrib();
}
