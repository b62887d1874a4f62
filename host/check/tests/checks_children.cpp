// SPDX-License-Identifier: MIT
// children: the module drawn as another module's child. The interface promises a frame the
// context, the framebuffer and viewport, the space its parent left (the matrices) and room on
// the matrix stacks; every other piece of GL state is whatever the parent left, and a module
// sets what it depends on itself. Each test draws the module under a parent's state and
// compares the picture with the one drawn at the top of a frame under the same matrices, over
// the values its inputs take (the first values, the draws frames.random_inputs makes from the
// run's seed, an animated run of position): a transform that is the identity at the first
// values shows no matrix trusted there. Where they differ, each piece
// of the parent's state is set alone to find those the module trusted, and each is named in a
// warning with the values where it differs (as frames.state_left_behind names what a frame
// leaves); a matrix mode trusted is named first, as the transform made on the wrong matrix.
#include "check/tests/check_catalogue.h"
#include "check/tests/input_values.h"
#include "check/tests/module_driver.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

// One piece of a parent's state, set over the host's top-of-frame state.
struct state_piece {
    std::string name;
    std::function<void()> set;
    bool matrix_mode = false;   // a matrix mode other than GL_MODELVIEW current
};

// Textures a hostile parent leaves bound: small, dark and of their own colours, so that a
// module drawing with them shows it.
struct parent_textures {
    GLuint one_d = 0;
    GLuint two_d = 0;

    parent_textures()
    {
        const std::uint8_t texels[4 * 4] = {200, 30, 30, 255, 30, 200, 30, 255, 30, 30, 200, 255, 200, 200, 30, 255};
        glGenTextures(1, &one_d);
        glBindTexture(GL_TEXTURE_1D, one_d);
        glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexImage1D(GL_TEXTURE_1D, 0, GL_RGBA8, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
        glBindTexture(GL_TEXTURE_1D, 0);
        glGenTextures(1, &two_d);
        glBindTexture(GL_TEXTURE_2D, two_d);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    ~parent_textures()
    {
        glDeleteTextures(1, &one_d);
        glDeleteTextures(1, &two_d);
    }
    parent_textures(const parent_textures&) = delete;
    parent_textures& operator=(const parent_textures&) = delete;
};

// The tunnel's state for its children (see modules/tunnel/tunnel_render.cpp): what one parent
// of this project really leaves. `detail` is the texture its detail pass bound.
std::vector<state_piece> tunnel_state(GLuint detail)
{
    return {
        {"matrix mode GL_TEXTURE", [] { glMatrixMode(GL_TEXTURE); }, true},
        {"blending on with (GL_DST_COLOR, GL_ZERO)",
         [] {
             glEnable(GL_BLEND);
             glBlendFunc(GL_DST_COLOR, GL_ZERO);
         }},
        {"depth test on (GL_LESS)", [] { glEnable(GL_DEPTH_TEST); }},
        {"the detail texture bound to GL_TEXTURE_2D (unit 0, not enabled)",
         [detail] { glBindTexture(GL_TEXTURE_2D, detail); }},
    };
}

// Every piece of state the interface does not promise, away from its default, as a parent
// may legally leave it: state that changes how a module draws. What only limits where it
// draws (the scissor box, the colour mask) a parent may set for its children on purpose.
std::vector<state_piece> hostile_state(const parent_textures& textures)
{
    return {
        {"matrix mode GL_PROJECTION", [] { glMatrixMode(GL_PROJECTION); }, true},
        {"matrix mode GL_TEXTURE", [] { glMatrixMode(GL_TEXTURE); }, true},
        {"the texture matrix scaled by 3 (unit 0)",
         [] {
             GLint mode = GL_MODELVIEW;
             glGetIntegerv(GL_MATRIX_MODE, &mode);
             glMatrixMode(GL_TEXTURE);
             glScalef(3.0f, 3.0f, 3.0f);
             glMatrixMode(GLenum(mode));
         }},
        {"blending on with (GL_ONE_MINUS_DST_COLOR, GL_ONE)",
         [] {
             glEnable(GL_BLEND);
             glBlendFunc(GL_ONE_MINUS_DST_COLOR, GL_ONE);
         }},
        {"blend function (GL_ONE_MINUS_DST_COLOR, GL_ONE), blending off",
         [] { glBlendFunc(GL_ONE_MINUS_DST_COLOR, GL_ONE); }},
        {"blend equation GL_FUNC_REVERSE_SUBTRACT, blending off", [] { glBlendEquation(GL_FUNC_REVERSE_SUBTRACT); }},
        {"depth test on with GL_GREATER",
         [] {
             glEnable(GL_DEPTH_TEST);
             glDepthFunc(GL_GREATER);
         }},
        {"depth function GL_GREATER, depth test off", [] { glDepthFunc(GL_GREATER); }},
        {"depth writes off (glDepthMask GL_FALSE)", [] { glDepthMask(GL_FALSE); }},
        {"GL_TEXTURE_2D on with a texture bound (unit 0)",
         [name = textures.two_d] {
             glBindTexture(GL_TEXTURE_2D, name);
             glEnable(GL_TEXTURE_2D);
         }},
        {"GL_TEXTURE_1D on with a texture bound (unit 0)",
         [name = textures.one_d] {
             glBindTexture(GL_TEXTURE_1D, name);
             glEnable(GL_TEXTURE_1D);
         }},
        {"texture generation on for S, T, R and Q (unit 0, GL_OBJECT_LINEAR)",
         [] {
             for (const GLenum coordinate : {GL_S, GL_T, GL_R, GL_Q})
                 glTexGeni(coordinate, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
             for (const GLenum generation : {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q})
                 glEnable(generation);
         }},
        {"texture environment GL_ADD (unit 0)", [] { glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_ADD); }},
        {"active texture unit GL_TEXTURE1", [] { glActiveTexture(GL_TEXTURE1); }},
        {"current colour (0.2, 0.9, 0.4, 0.5)", [] { glColor4f(0.2f, 0.9f, 0.4f, 0.5f); }},
        {"lighting on (GL_LIGHTING, GL_LIGHT0)",
         [] {
             glEnable(GL_LIGHTING);
             glEnable(GL_LIGHT0);
         }},
        {"fog on (linear, everything at the fog colour (0.9, 0.1, 0.6))",
         [] {
             const GLfloat colour[4] = {0.9f, 0.1f, 0.6f, 1.0f};
             glFogi(GL_FOG_MODE, GL_LINEAR);
             glFogf(GL_FOG_START, -20.0f);
             glFogf(GL_FOG_END, -10.0f);
             glFogfv(GL_FOG_COLOR, colour);
             glEnable(GL_FOG);
         }},
        {"alpha test on with GL_NEVER",
         [] {
             glAlphaFunc(GL_NEVER, 0.0f);
             glEnable(GL_ALPHA_TEST);
         }},
        {"face culling on for GL_FRONT_AND_BACK",
         [] {
             glCullFace(GL_FRONT_AND_BACK);
             glEnable(GL_CULL_FACE);
         }},
        {"front face GL_CW with GL_BACK culled",
         [] {
             glFrontFace(GL_CW);
             glCullFace(GL_BACK);
             glEnable(GL_CULL_FACE);
         }},
        {"polygon mode GL_LINE", [] { glPolygonMode(GL_FRONT_AND_BACK, GL_LINE); }},
        {"shade model GL_FLAT", [] { glShadeModel(GL_FLAT); }},
        {"colour logic op on with GL_COPY_INVERTED",
         [] {
             glLogicOp(GL_COPY_INVERTED);
             glEnable(GL_COLOR_LOGIC_OP);
         }},
    };
}

// The space the parent leaves, the same in every picture compared: an orthographic projection
// a little wider than the picture, and the modelview a unit back, turned and shrunk, so that a
// module that draws in the space it is given is seen in it.
void load_parent_space()
{
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(-1.25, 1.25, -1.25, 1.25, -2.0, 2.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glTranslatef(0.0f, 0.0f, -1.0f);
    glRotatef(20.0f, 0.0f, 0.0f, 1.0f);
    glScalef(0.9f, 0.9f, 0.9f);
    // The texture stacks of the units a module may find active, so that the depths read are
    // the same whichever of them it is.
    glMatrixMode(GL_TEXTURE);
    for (const GLenum unit : {GL_TEXTURE1, GL_TEXTURE0}) {
        glActiveTexture(unit);
        glPushMatrix();
        glLoadIdentity();
    }
    glMatrixMode(GL_MODELVIEW);
}

void pop_parent_space()
{
    glMatrixMode(GL_TEXTURE);
    for (const GLenum unit : {GL_TEXTURE1, GL_TEXTURE0}) {
        glActiveTexture(unit);
        glPopMatrix();
    }
    for (const GLenum mode : {GL_PROJECTION, GL_MODELVIEW}) {
        glMatrixMode(mode);
        glPopMatrix();
    }
}

// The module's picture with `pieces` set over the host's top-of-frame state (none: the top of
// a frame), its render input empty, drawn by the scene as every frame is; the parent's state is
// set where the frame reaches begin_render and undone after the frame. False when the module
// did not draw.
bool picture_under(qel_check_context& context, qel_prepared_module& m, const std::vector<const state_piece*>& pieces,
                   const std::string& what, std::vector<std::uint8_t>& pixels)
{
    qel_frame_hooks hooks;
    hooks.before_begin_render = [&pieces] {
        // A background of its own, so that a blend function trusted shows against it.
        glClearColor(0.3f, 0.5f, 0.7f, 1.0f);
        glClearDepth(1.0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
        load_parent_space();
        for (const state_piece* piece : pieces)
            piece->set();
    };
    const bool drew = qel_checked_frame(context, m, what, hooks, /*with_child=*/false).drew;
    pop_parent_space();
    glPopClientAttrib();
    glPopAttrib();
    qel_require_no_gl_error(context, "after undoing the parent's state (" + what + ")");
    m.gl->read_pixels(pixels);
    return drew;
}

long pixels_differing(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b)
{
    long differing = 0;
    for (std::size_t p = 0; p + 3 < a.size() && p + 3 < b.size(); p += 4)
        differing += (a[p] != b[p] || a[p + 1] != b[p + 1] || a[p + 2] != b[p + 2] || a[p + 3] != b[p + 3]) ? 1 : 0;
    return differing;
}

// What one piece of state did to the picture over the sets of values.
struct piece_finding {
    const state_piece* piece;
    long differing = 0;               // pixels, at the first set where it differs
    std::vector<std::string> where;   // the sets where it differs
};

std::string sets_text(const std::vector<std::string>& where)
{
    if (where.empty())
        return "";
    return where.front() + (where.size() > 1 ? " and " + std::to_string(where.size() - 1) + " more set"
                                                   + (where.size() > 2 ? "s" : "") + " of values" : "");
}

void judge_as_child(qel_check_context& context, qel_prepared_module& m, const std::vector<state_piece>& state,
                    const std::string& parent)
{
    const long total = long(m.gl->width()) * m.gl->height();
    const auto of_total = [total](long n) { return std::to_string(n) + " of " + std::to_string(total) + " pixels differ"; };
    const std::vector<qel_float_input> floats = qel_float_inputs(*m.session);
    const std::vector<qel_input_set> sets =
        qel_picture_input_sets(floats, context.settings().seed, context.scaled(1, 3, 6), context.scaled(2, 4, 8));
    std::vector<const state_piece*> all;
    std::vector<piece_finding> findings;
    for (const state_piece& piece : state) {
        all.push_back(&piece);
        findings.push_back({&piece, 0, {}});
    }
    std::vector<std::uint8_t> reference, again, under;
    long whole = 0;
    std::vector<std::string> whole_where;
    int compared = 0;
    for (const qel_input_set& set : sets) {
        qel_apply_input_set(floats, set);
        const std::string at = " (at " + set.label + ")";
        if (!picture_under(context, m, {}, "at the top of a frame" + at, reference))
            continue;   // nothing drawn there, nothing to compare
        // A module whose picture changes by itself from frame to frame cannot be judged this way.
        picture_under(context, m, {}, "at the top of a frame, again" + at, again);
        if (pixels_differing(reference, again) > 0) {
            context.warn("not judged: two frames at the top of a frame at the same inputs differ ("
                         + of_total(pixels_differing(reference, again)) + " at " + set.label + ")");
            context.done();
            return;
        }
        ++compared;
        picture_under(context, m, all, "as the child of a parent that leaves " + parent + at, under);
        if (const long differing = pixels_differing(reference, under); differing > 0) {
            whole = whole_where.empty() ? differing : whole;
            whole_where.push_back(set.label);
        }
        for (piece_finding& finding : findings) {
            picture_under(context, m, {finding.piece}, "as a child, with " + finding.piece->name + at, again);
            if (const long differing = pixels_differing(reference, again); differing > 0) {
                finding.differing = finding.where.empty() ? differing : finding.differing;
                finding.where.push_back(set.label);
            }
        }
    }
    qel_apply_input_set(floats, sets.front());
    const std::string covered = std::to_string(compared) + " set" + (compared == 1 ? "" : "s")
        + " of values (the first values, draws from --seed " + std::to_string(context.settings().seed)
        + ", a run of position)";
    if (compared == 0) {
        context.pass("the module draws at none of its " + std::to_string(sets.size())
                     + " sets of values compared; nothing to compare");
        return;
    }
    // A transform made on whatever matrix is current is named first, as that: it is the fault
    // the other pieces' differences follow from when they come with it.
    std::vector<const piece_finding*> trusted;
    for (const bool matrix_mode : {true, false})
        for (const piece_finding& finding : findings)
            if (!finding.where.empty() && finding.piece->matrix_mode == matrix_mode)
                trusted.push_back(&finding);
    if (whole_where.empty() && trusted.empty()) {
        context.pass("as the child of a parent that leaves " + parent + " (" + std::to_string(state.size())
                     + " pieces), the picture is the one drawn at the top of a frame, at each of " + covered);
        return;
    }
    if (trusted.empty()) {
        context.warn("as the child of a parent that leaves " + parent + ", " + of_total(whole)
                     + " from the picture at the top of a frame at " + sets_text(whole_where)
                     + ", though no piece of that state alone changes it");
        context.done();
        return;
    }
    // The first few in the message, every one in the details, each with where it differs.
    std::string names;
    std::vector<std::string> where;
    for (std::size_t i = 0; i < trusted.size(); ++i) {
        if (i < 4)
            names += (i ? "; " : "") + trusted[i]->piece->name;
        context.detail(trusted[i]->piece->name + ": " + of_total(trusted[i]->differing));
        context.detail(trusted[i]->piece->name + ", where it differs: " + [&] {
            std::string list;
            for (const std::string& label : trusted[i]->where)
                list += (list.empty() ? "" : "; ") + label;
            return list;
        }());
        if (where.empty())
            where = trusted[i]->where;
    }
    if (trusted.size() > 4)
        names += "; ...";
    if (!whole_where.empty())
        context.detail("the whole state at once: " + of_total(whole));
    const std::string matrix_fault = trusted.front()->piece->matrix_mode
        ? "a transform made on whatever matrix is current (the module does not choose GL_MODELVIEW before it "
          "transforms, and its slide, turn or scale goes to the matrix the parent left current); "
        : "";
    context.warn("as the child of a parent that leaves " + parent + ", the picture differs from the one at the top "
                 "of a frame: " + matrix_fault + "the module trusts " + std::to_string(trusted.size()) + " of "
                 + std::to_string(state.size()) + " pieces of state it does not set: " + names + "; at "
                 + sets_text(where));
    context.done();
}

void check_tunnel_state(qel_check_context& context)
{
    auto m = qel_prepare_module(context, context.settings().frame_size);
    const auto textures = qel_check_textures::make();
    judge_as_child(context, m, tunnel_state(textures.detail->gl_name()), "the tunnel's state for children");
}

void check_hostile_state(qel_check_context& context)
{
    auto m = qel_prepare_module(context, context.settings().frame_size);
    const parent_textures textures;
    judge_as_child(context, m, hostile_state(textures),
                   "every piece of state it may leave away from its default");
}

} // namespace

std::vector<qel_check_test> qel_children_checks()
{
    return {
        {"children.tunnel_state",
         "drawn as the child of a parent that leaves the tunnel's state for children, the module draws the picture "
         "it draws at the top of a frame, at the first values, draws from --seed and a run of position; each piece "
         "of state it trusts is named with the values where it shows (a warning)", 1, true,
         check_tunnel_state, "frames.at_defaults"},
        {"children.hostile_state",
         "the same under a parent that leaves every piece of state the interface does not promise away from its "
         "default (matrix modes, blending, depth, textures, colour, texgen, lighting, fog, ...)", 1, true,
         check_hostile_state, "frames.at_defaults"},
    };
}
