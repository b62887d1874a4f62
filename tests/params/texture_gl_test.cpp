// SPDX-License-Identifier: MIT
// The texture handle's GL side: which calls each operation makes (recorded as they pass to the
// real library) and what they really do, on a headless context.
#include "gl_recorder.h"
#include "gl_test_context.h"
#include "qel_texture.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

// Stops recording when a test leaves early, so the next test starts clean.
struct recording {
    // Several tests open one recording after another and compare the whole list each time, so
    // calls from an earlier recording must not carry over into a new one.
    recording() { gl_recorder::start(); }
    ~recording() { gl_recorder::stop(); }
};

// The text is built only for a failure message, one call per line, so the expected and recorded
// lists can be read side by side.
std::string expected_listing(const std::vector<gl_call>& calls)
{
    std::string out;
    for (const auto& call : calls)
        out += call.text() + "\n";
    return out;
}

// Compares the recorded calls with the expected ones, names and arguments exactly.
void expect_calls(const std::vector<gl_call>& expected, const char* what)
{
    const auto& actual = gl_recorder::calls();
    // Sizes are compared first: with unequal lengths the loop never starts, so expected[i] below
    // cannot run past its end.
    bool same = actual.size() == expected.size();
    // The order of calls counts too, as entry i is held against entry i. Exact comparison of the
    // double arguments is sound because a double holds every 32-bit integer and every float
    // without rounding.
    for (std::size_t i = 0; same && i < actual.size(); ++i)
        same = actual[i].name == expected[i].name && actual[i].args == expected[i].args;
    EXPECT_TRUE(same) << what << "\nexpected:\n" << expected_listing(expected) << "recorded:\n"
                      << gl_recorder::listing();
}

void expect_no_gl_error(const char* after)
{
    // glGetError also clears the flag it returns. An error raised by any earlier call since the
    // last check shows up here, so `after` names the latest operation and not necessarily the
    // guilty call.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "GL error after " << after;
}

// Binding and querying take different enumerants, so each target carries the one that
// glGetIntegerv needs to read its binding back.
struct target_case {
    const char* name;
    GLenum target;
    GLenum binding_query;
};

const target_case targets[] = {
    {"GL_TEXTURE_2D", GL_TEXTURE_2D, GL_TEXTURE_BINDING_2D},
    {"GL_TEXTURE_RECTANGLE_ARB", GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_BINDING_RECTANGLE_ARB},
    {"GL_TEXTURE_CUBE_MAP", GL_TEXTURE_CUBE_MAP, GL_TEXTURE_BINDING_CUBE_MAP},
};

GLuint fresh_texture_name()
{
    GLuint name = 0;
    glGenTextures(1, &name);
    return name;
}

} // namespace

TEST(TextureGl, AHandleWithoutNameMakesNoGlCall)
{
    REQUIRE_GL();
    // The name stays 0 while the target varies, which shows that the missing name alone keeps the
    // handle from calling GL, even when the target is a usable one.
    for (const GLenum target : {GLenum(0), GLenum(GL_TEXTURE_2D), GLenum(GL_TEXTURE_RECTANGLE_ARB)}) {
        SCOPED_TRACE(testing::Message() << "nameless handle with target " << target);
        qel_texture t(0, target);
        recording r;
        EXPECT_FALSE(t.bind()) << "bind reported a texture bound without a name";
        t.unbind();
        t.release();
        expect_calls({}, "bind, unbind and release on a nameless handle must make no GL call");
        // This is where a nameless release differs from one that deletes a texture: the latter
        // clears both valid and the target, as ReleaseDeletesTheTextureOnce checks.
        EXPECT_TRUE(t.valid) << "release without a name cleared valid";
        EXPECT_EQ(t.texture_info.gl_target, target) << "release without a name changed the target";
    }
}

TEST(TextureGl, BindAndUnbindUseTheHandlesOwnTarget)
{
    REQUIRE_GL();
    for (const target_case& c : targets) {
        SCOPED_TRACE(c.name);
        // Each target needs a name of its own, because the first bind fixes a texture's target and
        // binding it to another one later is a GL error.
        const GLuint name = fresh_texture_name();
        qel_texture t(name, c.target);
        {
            recording r;
            EXPECT_TRUE(t.bind()) << "bind with a name reported nothing bound";
            expect_calls({{"glEnable", {double(c.target)}}, {"glBindTexture", {double(c.target), double(name)}}},
                         "bind must enable its target and bind its name, nothing else");
        }
        // The recording has ended with its block, so the state queries from here on are not mixed
        // into the list of calls that bind made.
        EXPECT_TRUE(glIsEnabled(c.target)) << "target not enabled after bind";
        GLint bound = 0;
        glGetIntegerv(c.binding_query, &bound);
        EXPECT_EQ(GLuint(bound), name) << "the name is not the one bound to the target";
        expect_no_gl_error("bind");
        {
            recording r;
            t.unbind();
            expect_calls({{"glDisable", {double(c.target)}}}, "unbind must disable its own target, nothing else");
        }
        EXPECT_FALSE(glIsEnabled(c.target)) << "target still enabled after unbind";
        glGetIntegerv(c.binding_query, &bound);
        EXPECT_EQ(GLuint(bound), name) << "unbind must leave the binding in place";
        expect_no_gl_error("unbind");
        // As unbind leaves the name bound, the test resets the binding itself before it deletes
        // the texture.
        glBindTexture(c.target, 0);
        glDeleteTextures(1, &name);
    }
}

TEST(TextureGl, GenerateNameTakesOneNew2dNameAndKeepsValid)
{
    REQUIRE_GL();
    // The handle starts with the rectangle target, and valid is turned off although construction
    // sets it. Both differ from a fresh 2D handle, so a changed target and an untouched valid can
    // be told apart.
    qel_texture t(0, GL_TEXTURE_RECTANGLE_ARB);
    t.valid = false;
    {
        recording r;
        t.generate_name();
        // This has to be an ASSERT, since calls()[0] below would read from an empty list if
        // nothing had been recorded.
        ASSERT_EQ(gl_recorder::count("glGenTextures"), 1u) << gl_recorder::listing();
        EXPECT_EQ(gl_recorder::calls().size(), 1u) << "generate_name made calls besides glGenTextures:\n"
                                                   << gl_recorder::listing();
        EXPECT_EQ(gl_recorder::calls()[0].args, std::vector<double>{1.0}) << "glGenTextures must ask for one name";
    }
    const GLuint first = t.texture_info.gl_name;
    EXPECT_NE(first, 0u) << "generate_name left the handle without a name";
    EXPECT_EQ(t.texture_info.gl_target, GLuint(GL_TEXTURE_2D)) << "generate_name must set the 2D target";
    EXPECT_FALSE(t.valid) << "generate_name must leave valid as it was";
    // Starting at -1 keeps a query that writes nothing from passing as "0 is bound".
    GLint bound = -1;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, 0) << "generate_name must not bind anything";

    // A name already held is overwritten, not deleted.
    ASSERT_TRUE(t.bind());
    t.unbind();
    glBindTexture(GL_TEXTURE_2D, 0);
    // Without this precondition, finding `first` still alive after the second generate_name would
    // prove nothing.
    ASSERT_TRUE(glIsTexture(first));
    {
        recording r;
        t.generate_name();
        EXPECT_EQ(gl_recorder::count("glDeleteTextures"), 0u) << "generate_name deleted the texture it held";
    }
    EXPECT_NE(t.texture_info.gl_name, first) << "the second name is the first one again";
    EXPECT_TRUE(glIsTexture(first)) << "the texture held before generate_name is gone";
    // The handle has lost track of `first`, and destroying a handle makes no GL call, so the test
    // has to delete both names itself.
    glDeleteTextures(1, &first);
    const GLuint second = t.texture_info.gl_name;
    glDeleteTextures(1, &second);
    expect_no_gl_error("generate_name");
}

TEST(TextureGl, ReleaseDeletesTheTextureOnce)
{
    REQUIRE_GL();
    qel_texture t(0, 0);
    t.generate_name();
    ASSERT_TRUE(t.bind());   // a name becomes a texture object when first bound
    t.unbind();
    glBindTexture(GL_TEXTURE_2D, 0);
    const GLuint name = t.texture_info.gl_name;
    ASSERT_TRUE(glIsTexture(name));
    // The copy is made before the release, so it goes on holding the name after the texture is
    // gone. Release resets only the handle it is called on.
    const qel_texture copy(t);
    {
        recording r;
        t.release();
        expect_calls({{"glDeleteTextures", {1.0, double(name)}}}, "release must delete its one texture");
    }
    EXPECT_FALSE(glIsTexture(name)) << "the texture still exists after release";
    EXPECT_EQ(t.texture_info.gl_name, 0u);
    EXPECT_EQ(t.texture_info.gl_target, 0u);
    EXPECT_FALSE(t.valid) << "a released handle is still valid";
    EXPECT_EQ(copy.texture_info.gl_name, name) << "releasing one copy changed the other's name";
    {
        recording r;
        // The first release set the name to 0, so this call meets the same condition as a handle
        // that never had a name.
        t.release();
        expect_calls({}, "a second release must make no GL call");
    }
    expect_no_gl_error("release");
}

TEST(TextureGl, DestroyingAndCopyingHandlesMakesNoGlCall)
{
    REQUIRE_GL();
    const GLuint name = fresh_texture_name();
    // Binding once turns the reserved name into a texture object; otherwise glIsTexture below
    // would be false whatever the handles did.
    glBindTexture(GL_TEXTURE_2D, name);
    glBindTexture(GL_TEXTURE_2D, 0);
    {
        // The recording encloses the inner block, so the three destructors run while calls are
        // still being recorded.
        recording r;
        {
            qel_texture t(name, GL_TEXTURE_2D);
            qel_texture copy(t);
            qel_texture assigned(0, 0);
            assigned = t;
        }
        expect_calls({}, "constructing, copying and destroying handles must make no GL call");
    }
    EXPECT_TRUE(glIsTexture(name)) << "destroying handles deleted their texture";
    glDeleteTextures(1, &name);
}

TEST(TextureGl, RectangleCoordinatesAreTruncatedTexelProducts)
{
    REQUIRE_GL();
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    struct coord_case {
        float size_x, size_y, s, t;
        double expected_s, expected_t;   // worked out by hand
    };
    // The fractions single out truncation: rounding to nearest would turn 89.6 into 90 and -2.56
    // into -3, and rounding down would also give -3 for the latter.
    const coord_case cases[] = {
        {256, 128, 0.5f, 0.7f, 128, 89},          // 128 * 0.699999988 = 89.59999847
        {256, 128, -0.01f, 0.7f, -2, 89},         // -2.5599999 truncates toward zero
        {256, 128, 1.0f, 1.0f, 256, 128},
        {640, 480, 0.999999940f, -0.999999940f, 639, -479},   // just below one: 639.99996, -479.99997
        {16777216, 1, 1.0f, 0.5f, 16777216, 0},
        // Beyond GLint the coordinate saturates, and a NaN gives 0, instead of an undefined cast.
        {3e9f, -3e9f, 1.0f, 1.0f, double(INT_MAX), double(INT_MIN)},
        {256, 128, nan, 0.25f, 0, 32},
    };
    // The name 5 is never handed to GL; only the target and the sizes matter to the coordinates,
    // so no real texture is needed.
    qel_texture t(5, GL_TEXTURE_RECTANGLE_ARB);
    for (const coord_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.size_x << "x" << c.size_y << ", s " << c.s << ", t " << c.t);
        // An independent reckoning in long double agrees wherever the product is in range.
        if (!std::isnan(c.s) && std::fabs(double(c.size_x) * c.s) < INT_MAX) {
            // The condition looks at s alone, which is enough to skip the NaN row and the 3e9 row,
            // whose product exceeds INT_MAX (2147483647). In the other rows t stays in range as
            // well.
            EXPECT_EQ(double(std::trunc((long double)c.size_x * c.s)), c.expected_s);
            EXPECT_EQ(double(std::trunc((long double)c.size_y * c.t)), c.expected_t);
        }
        t.texture_info.size_x = c.size_x;
        t.texture_info.size_y = c.size_y;
        recording r;
        t.emit_tex_coord(c.s, c.t);
        expect_calls({{"glTexCoord2i", {c.expected_s, c.expected_t}}}, "wrong rectangle texture coordinate");
    }
}

TEST(TextureGl, OtherTargetsPassTheCoordinatesUnchanged)
{
    REQUIRE_GL();
    // The last target is one above the rectangle value, so scaling has to depend on equality with
    // that target and not on a range.
    for (const GLenum target : {GLenum(0), GLenum(GL_TEXTURE_2D), GLenum(GL_TEXTURE_CUBE_MAP), GLenum(GL_TEXTURE_RECTANGLE_ARB + 1)}) {
        SCOPED_TRACE(testing::Message() << "target " << target);
        qel_texture t(5, target);
        // With these sizes any scaling would be visible: 0.7 would come out as about 179 instead
        // of 0.7.
        t.texture_info.size_x = 256;
        t.texture_info.size_y = 128;
        recording r;
        t.emit_tex_coord(0.7f, -0.01f);
        // The expected values are floats widened to double. A plain 0.7 is a different double from
        // double(0.7f) and would fail the exact comparison.
        expect_calls({{"glTexCoord2f", {double(0.7f), double(-0.01f)}}}, "coordinates must pass unchanged as floats");
    }
}
