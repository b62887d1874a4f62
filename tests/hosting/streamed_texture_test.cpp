// SPDX-License-Identifier: MIT
// The texture a front end replaces every frame: its pictures arrive whole in the same GL
// texture, and sizes GL does not take are refused with a message.
#include "gl_test_context.h"
#include "qel_failure.h"
#include "scene/streamed_texture.h"

#include <GL/gl.h>

#include <gtest/gtest.h>

#include <vector>

// Both tests need a GL context, because the results are judged by GL itself and by its size limit.
// The first uploads two pictures in turn through one object and reads the stored bytes back after
// each upload; the second asks for sizes that must make the constructor throw qel_failure.
TEST(StreamedTexture, EachReplacementIsWhatTheTextureHolds)
{
    REQUIRE_GL();
    constexpr int w = 6, h = 3;
    qel_streamed_texture texture(w, h, "frames");
    const qel_texture handle = texture.handle();
    EXPECT_TRUE(handle.valid);
    EXPECT_EQ(handle.texture_info.size_x, float(w));
    for (int picture = 0; picture < 2; ++picture) {
        std::vector<std::uint8_t> rgba(std::size_t(w) * h * 4);
        // Both pictures step by 7 per byte, modulo 256, and the second is shifted by 91, so a
        // texture still holding the first picture differs in every byte.
        for (std::size_t i = 0; i < rgba.size(); ++i)
            rgba[i] = std::uint8_t(i * 7 + std::size_t(picture) * 91);
        texture.replace(rgba.data());
        std::vector<std::uint8_t> held(rgba.size());
        glBindTexture(GL_TEXTURE_2D, texture.gl_name());
        // Alignment 1 packs the rows without padding, so the read fills exactly the 6 x 3 x 4 = 72
        // bytes of held.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, held.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        EXPECT_EQ(held, rgba) << "picture " << picture;
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(StreamedTexture, SizesGlDoesNotTakeAreRefused)
{
    REQUIRE_GL();
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    for (const auto& [w, h] : {std::pair{0, 4}, std::pair{4, -1}, std::pair{int(largest) + 1, 1}}) {
        try {
            qel_streamed_texture texture(w, h, "frames");
            ADD_FAILURE() << w << "x" << h << " was made";
        } catch (const qel_failure& failure) {
            EXPECT_NE(std::string(failure.what()).find("frames: a texture of " + std::to_string(w) + "x"),
                      std::string::npos)
                << failure.what();
        }
    }
}
