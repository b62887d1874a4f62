// SPDX-License-Identifier: MIT
// Reading frames back as qel-host's render and view do: a run of frames into the framebuffers
// used in turn, handed out oldest first once the ring is full, each with the picture that was
// drawn into it, and the frame memory used again once nobody holds it.
#include "gl_test_context.h"
#include "qel_hosting.h"
#include "gl/buffer_ring_reader.h"
#include "gl/direct_reader.h"
#include "gl/threaded_readers.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

constexpr int width = 6, height = 4;

// Frame i is cleared to grey level 10 * (i + 1).
void draw_frame(qel_frame_targets& targets, std::int64_t i)
{
    targets.draw_into(i);
    const float level = float(10 * (i + 1)) / 255.0f;
    glClearColor(level, level, level, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

void expect_frame(const std::shared_ptr<qel_frame>& frame, std::int64_t index)
{
    ASSERT_NE(frame, nullptr) << "frame " << index;
    EXPECT_EQ(frame->index, index);
    EXPECT_EQ(frame->width, width);
    EXPECT_EQ(frame->height, height);
    ASSERT_EQ(frame->rgba.size(), std::size_t(width * height * 4));
    for (std::size_t p = 0; p < frame->rgba.size(); p += 4) {
        EXPECT_EQ(int(frame->rgba[p]), 10 * (index + 1)) << "frame " << index;
        EXPECT_EQ(int(frame->rgba[p + 3]), 255);
    }
}

// The frames read-back still holds, after those in `out`: together the run's `count` frames
// in order, each with its own picture.
void expect_whole_run(qel_pixel_readback& readback, std::vector<std::shared_ptr<qel_frame>> out, std::int64_t count)
{
    while (auto done = readback.take())
        out.push_back(std::move(done));
    ASSERT_EQ(out.size(), std::size_t(count));
    for (std::int64_t i = 0; i < count; ++i)
        expect_frame(out[std::size_t(i)], i);
}

TEST(FrameReadback, HandsFramesOutOldestFirstOnceTheRingIsFull)
{
    REQUIRE_GL();
    qel_frame_targets targets(width, height, 2);
    qel_pixel_readback readback(width, height, 2);
    std::vector<std::shared_ptr<qel_frame>> out;
    for (std::int64_t i = 0; i < 5; ++i) {
        draw_frame(targets, i);
        // Read after the next frame is drawn, as render does.
        if (i > 0) {
            targets.read_from(i - 1);
            auto done = readback.submit(i - 1);
            EXPECT_EQ(done == nullptr, i - 1 < 2) << "at frame " << i - 1;
            if (done)
                out.push_back(std::move(done));
        }
    }
    targets.read_from(4);
    if (auto done = readback.submit(4))
        out.push_back(std::move(done));
    expect_whole_run(readback, std::move(out), 5);
}

TEST(FrameReadback, UsesAFrameAgainOnceItIsLetGo)
{
    REQUIRE_GL();
    qel_frame_targets targets(width, height, 2);
    qel_pixel_readback readback(width, height, 1);
    draw_frame(targets, 0);
    EXPECT_EQ(readback.submit(0), nullptr);
    draw_frame(targets, 1);
    std::shared_ptr<qel_frame> first = readback.submit(1);
    expect_frame(first, 0);
    const qel_frame* first_memory = first.get();
    std::shared_ptr<qel_frame> second = readback.take();
    expect_frame(second, 1);
    EXPECT_NE(second.get(), first_memory) << "a frame still held was filled again";
    first.reset();
    draw_frame(targets, 2);
    EXPECT_EQ(readback.submit(2), nullptr);
    const std::shared_ptr<qel_frame> third = readback.take();
    expect_frame(third, 2);
    EXPECT_EQ(third.get(), first_memory) << "the frame let go was not used again";
}

// The colour renderbuffer drawn into for frame `index`.
GLuint colour_renderbuffer_of(qel_frame_targets& targets, std::int64_t index)
{
    targets.draw_into(index);
    GLint type = 0, name = 0;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE,
                                          &type);
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME,
                                          &name);
    return type == GL_RENDERBUFFER ? GLuint(name) : 0;
}

// With the rendering context given, a software rasteriser's frames are read by a thread with
// a context of its own: with two targets each before the next frame is sent to the rasteriser,
// with three two frames behind. Right after submit() the next target may be drawn into: each
// frame is drawn and finished at once, so a read that had not yet taken the older picture
// from the target would find the newer one. As in render, only the first target's
// renderbuffer is made before the run; the reader meets the others, made in the rendering
// context, as they are first drawn into.
TEST(FrameReadback, AReadingThreadHandsOutEachFrameBeforeItsTargetIsDrawnAgain)
{
    REQUIRE_GL();
    for (const int targets_in_turn : {2, 3}) {
        SCOPED_TRACE(std::to_string(targets_in_turn) + " targets in turn");
        qel_frame_targets targets(width, height, qel_frame_targets::make_renderbuffers(width, height, 1),
                                  targets_in_turn);
        qel_pixel_readback readback(width, height, 3, shared_gl_context()->context(), targets_in_turn);
        std::vector<std::shared_ptr<qel_frame>> out;
        for (std::int64_t i = 0; i < 12; ++i) {
            draw_frame(targets, i);
            glFinish();
            targets.read_from(i);
            auto done = readback.submit(i);
            // Frames in flight: at most one fewer than the targets.
            EXPECT_EQ(done == nullptr, i < targets_in_turn - 1) << "at frame " << i;
            if (done)
                out.push_back(std::move(done));
        }
        expect_whole_run(readback, std::move(out), 12);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        // Each target its own renderbuffer, the ones made on first use kept after it.
        std::vector<GLuint> seen;
        for (int t = 0; t < targets_in_turn; ++t) {
            const GLuint name = colour_renderbuffer_of(targets, t);
            EXPECT_NE(name, 0u);
            EXPECT_EQ(std::count(seen.begin(), seen.end(), name), 0) << "target " << t;
            seen.push_back(name);
            EXPECT_EQ(colour_renderbuffer_of(targets, t + targets_in_turn), name) << "target " << t;
        }
    }
}

// Work for the share group's context is done by the reading thread or, without one, by the
// caller; either way what it throws comes out of finish_shared_work().
TEST(FrameReadback, SharedWorkIsDoneOnceAndItsFailureReachesTheCaller)
{
    REQUIRE_GL();
    qel_headless_gl no_context;
    for (qel_headless_gl* renderer : {&shared_gl_context()->context(), &no_context}) {
        qel_pixel_readback readback(width, height, 1, *renderer, 2);
        int done = 0;
        readback.begin_shared_work([&] { ++done; });
        readback.finish_shared_work();
        EXPECT_EQ(done, 1);
        readback.finish_shared_work();   // nothing begun: nothing done again
        EXPECT_EQ(done, 1);
        readback.begin_shared_work([] { qel_fail(qel_failure_kind::gl, "refused"); });
        EXPECT_THROW(readback.finish_shared_work(), qel_failure);
    }
}

// A renderer whose context cannot be shared (here: none at all) leaves the reads to the
// rendering thread, with the same frames.
TEST(FrameReadback, WithoutASecondContextFramesAreReadStraight)
{
    REQUIRE_GL();
    qel_headless_gl no_context;
    qel_frame_targets targets(width, height, 2);
    qel_pixel_readback readback(width, height, 1, no_context, 2);
    std::vector<std::shared_ptr<qel_frame>> out;
    for (std::int64_t i = 0; i < 4; ++i) {
        draw_frame(targets, i);
        targets.read_from(i);
        if (auto done = readback.submit(i))
            out.push_back(std::move(done));
    }
    expect_whole_run(readback, std::move(out), 4);
}

// Each way of reading on its own, whatever this machine's renderer would choose (the
// pixel-buffer ring is the GPU's): with frames in flight one fewer than the targets, the
// first submits hand nothing out, then each hands out the oldest; take() gives the rest. Each
// frame comes out exactly once, in order, with its own picture, although its target is drawn
// into again right after the submit that leaves it in flight.
TEST(FrameReadback, EachReaderHandsOutEveryFrameOnceInOrder)
{
    REQUIRE_GL();
    qel_headless_gl& renderer = shared_gl_context()->context();
    using make_reader = std::function<std::unique_ptr<qel_frame_reader>(qel_frame_pool&)>;
    struct reader_case {
        const char* name;
        std::size_t in_flight;
        make_reader make;
    };
    const reader_case cases[] = {
        {"pixel-buffer ring of 1", 1, [](qel_frame_pool& f) { return std::make_unique<qel_buffer_ring_reader>(f, 1); }},
        {"pixel-buffer ring of 3", 3, [](qel_frame_pool& f) { return std::make_unique<qel_buffer_ring_reader>(f, 3); }},
        {"direct, 2 in flight", 2, [](qel_frame_pool& f) { return std::make_unique<qel_direct_reader>(f, 2); }},
        {"reader thread, one behind", 1,
         [&](qel_frame_pool& f) { return std::make_unique<qel_one_behind_reader>(f, renderer, 1); }},
        {"reader thread, two behind, 2 in flight", 2,
         [&](qel_frame_pool& f) { return std::make_unique<qel_two_behind_reader>(f, renderer, 1, 2); }},
        {"reader thread, two behind, 3 in flight", 3,
         [&](qel_frame_pool& f) { return std::make_unique<qel_two_behind_reader>(f, renderer, 1, 3); }},
    };
    constexpr std::int64_t count = 10;
    for (const reader_case& c : cases) {
        SCOPED_TRACE(c.name);
        qel_frame_pool frames(width, height);
        const std::unique_ptr<qel_frame_reader> reader = c.make(frames);
        qel_frame_targets targets(width, height, int(c.in_flight) + 1);
        std::vector<std::shared_ptr<qel_frame>> out;
        for (std::int64_t i = 0; i < count; ++i) {
            draw_frame(targets, i);
            glFinish();
            targets.read_from(i);
            auto done = reader->submit(i);
            EXPECT_EQ(done == nullptr, i < std::int64_t(c.in_flight)) << "at frame " << i;
            if (done)
                out.push_back(std::move(done));
        }
        while (auto done = reader->take())
            out.push_back(std::move(done));
        EXPECT_EQ(reader->take(), nullptr) << "a frame handed out twice";
        ASSERT_EQ(out.size(), std::size_t(count));
        for (std::int64_t i = 0; i < count; ++i)
            expect_frame(out[std::size_t(i)], i);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
}

// The one place the way is chosen: a software rasteriser reads straight without the rendering
// context, on the reader thread with it, two behind from three framebuffers; a GPU through
// the ring whatever it is given.
TEST(FrameReadback, TheReaderFollowsTheRendererTheContextAndTheFramebuffers)
{
    REQUIRE_GL();
    const std::string renderer_name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const bool software = renderer_name.find("llvmpipe") != std::string::npos
                          || renderer_name.find("softpipe") != std::string::npos
                          || renderer_name.find("swrast") != std::string::npos;
    qel_frame_pool frames(width, height);
    struct choice {
        bool with_context;
        int framebuffers;
        const char* expected;   // on a software rasteriser
    };
    for (const choice c : {choice{false, 3, "direct"}, choice{true, 1, "one behind"}, choice{true, 2, "one behind"},
                           choice{true, 3, "two behind"}, choice{true, 4, "two behind"}}) {
        SCOPED_TRACE(std::string(c.with_context ? "with" : "without") + " the context, "
                     + std::to_string(c.framebuffers) + " framebuffers");
        const auto reader = qel_make_frame_reader(frames, 2, c.with_context ? &shared_gl_context()->context() : nullptr,
                                                  c.framebuffers);
        const char* chosen = dynamic_cast<qel_buffer_ring_reader*>(reader.get()) ? "ring"
                             : dynamic_cast<qel_direct_reader*>(reader.get()) ? "direct"
                             : dynamic_cast<qel_one_behind_reader*>(reader.get()) ? "one behind"
                             : dynamic_cast<qel_two_behind_reader*>(reader.get()) ? "two behind"
                                                                                   : "none";
        EXPECT_STREQ(chosen, software ? c.expected : "ring");
    }
}

// A framebuffer without a renderbuffer (a window's) cannot be read by another context: told,
// not read wrong.
TEST(FrameReadback, AReadingThreadRefusesAFramebufferItCannotShare)
{
    REQUIRE_GL();
    qel_pixel_readback readback(width, height, 1, shared_gl_context()->context(), 2);
    GLuint texture = 0, framebuffer = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    const bool software = std::string(reinterpret_cast<const char*>(glGetString(GL_RENDERER))).find("llvmpipe")
                          != std::string::npos;
    if (software) {
        EXPECT_THROW(readback.submit(0), qel_failure);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, 0);
}

} // namespace

// Top-down read-back into a caller's buffer, by the driver's turning where it has it and by
// swapping rows: a frame whose rows differ, each pixel of it where a top-down picture has it.
TEST(FrameReadback, ReadsIntoABufferTopRowFirstEitherWay)
{
    REQUIRE_GL();
    constexpr int w = 5, h = 7;
    qel_frame_targets targets(w, h, 1);
    targets.draw_into(0);
    // GL row y (from the bottom) gets red level 20 * y + 10 and green level 3 * x via a
    // scissored clear per pixel.
    glEnable(GL_SCISSOR_TEST);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            glScissor(x, y, 1, 1);
            glClearColor(float(20 * y + 10) / 255.0f, float(3 * x) / 255.0f, 0.0f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
        }
    }
    glDisable(GL_SCISSOR_TEST);
    for (const auto chosen : {qel_top_down_reader::way::best, qel_top_down_reader::way::swap_rows}) {
        const qel_top_down_reader reader(chosen);
        if (chosen == qel_top_down_reader::way::swap_rows) {
            EXPECT_FALSE(reader.driver_turns_rows());
        }
        std::vector<std::uint8_t> rgba(std::size_t(w) * h * 4 + 4, 0xee);
        reader.read(w, h, rgba.data());
        for (int row = 0; row < h; ++row) {
            for (int x = 0; x < w; ++x) {
                const std::uint8_t* pixel = &rgba[(std::size_t(row) * w + std::size_t(x)) * 4];
                // Memory row 0 is the top: GL row h - 1.
                EXPECT_EQ(int(pixel[0]), 20 * (h - 1 - row) + 10) << "row " << row << ", x " << x;
                EXPECT_EQ(int(pixel[1]), 3 * x) << "row " << row << ", x " << x;
                EXPECT_EQ(int(pixel[3]), 255);
            }
        }
        // Nothing written past the frame.
        EXPECT_EQ(rgba[std::size_t(w) * h * 4], 0xee);
        GLint invert = 1;
        glGetIntegerv(0x8758, &invert);
        if (reader.driver_turns_rows()) {
            EXPECT_EQ(invert, 0) << "the driver's turning is left on";
        }
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
}
