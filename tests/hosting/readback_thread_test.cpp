// SPDX-License-Identifier: MIT
// A context made on one thread and drawn with on another; frames read back by the reading
// thread while the rendering thread draws the next ones, into frames partly made ahead on a
// third, the first framebuffer's renderbuffers made by the reading thread: each frame handed
// out holds its own picture, in order, over a run long enough for the threads to meet at every
// step of the hand-over. With two framebuffers each frame is read before the next one is sent
// to the rasteriser; with three, two frames behind, as render reads them.
#include "gl/frame_targets.h"
#include "gl/headless_gl.h"
#include "gl/pixel_readback.h"

#include <GL/gl.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int width = 64, height = 32, frames = 60;

// Frame i is cleared to red level i + 1 and green level 2 * i (mod 256).
void draw_frame(qel_frame_targets& targets, int i)
{
    targets.draw_into(i);
    glClearColor(float(i + 1) / 255.0f, float((2 * i) % 256) / 255.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

void expect_frame(const qel_frame& frame, int index)
{
    EXPECT_EQ(frame.index, index);
    ASSERT_EQ(frame.rgba.size(), std::size_t(width * height * 4));
    for (std::size_t p = 0; p < frame.rgba.size(); p += 4 * 97) {
        ASSERT_EQ(int(frame.rgba[p]), index + 1) << "frame " << index << ", byte " << p;
        ASSERT_EQ(int(frame.rgba[p + 1]), (2 * index) % 256) << "frame " << index << ", byte " << p;
    }
}

TEST(ReadbackThread, HandsOutEveryFrameWithItsOwnPictureWhileTheNextAreDrawn)
{
    // Made on a thread of its own and current here afterwards, as render makes it.
    qel_headless_gl gl;
    gl.begin_create();
    ASSERT_NO_THROW(gl.finish_create());
    for (const int targets_in_turn : {2, 3}) {
        SCOPED_TRACE(std::to_string(targets_in_turn) + " framebuffers in turn");
        std::vector<std::uint32_t> renderbuffers;
        qel_pixel_readback readback(width, height, 3, gl, targets_in_turn);
        // Made on other threads while this one goes on, as render has them made.
        readback.make_frames_ahead(4);
        readback.begin_shared_work([&] { renderbuffers = qel_frame_targets::make_renderbuffers(width, height, 1); });
        readback.finish_shared_work();
        qel_frame_targets targets(width, height, std::move(renderbuffers), targets_in_turn);
        std::vector<std::shared_ptr<qel_frame>> held;   // some kept, as slow encoders keep them
        int next = 0;
        const auto check = [&](std::shared_ptr<qel_frame> frame) {
            ASSERT_NE(frame, nullptr);
            expect_frame(*frame, next++);
            if (next % 3 == 0)
                held.push_back(std::move(frame));
            if (held.size() > 4)
                held.erase(held.begin());
        };
        for (int i = 0; i < frames; ++i) {
            draw_frame(targets, i);
            targets.read_from(i);
            if (auto done = readback.submit(i))
                check(std::move(done));
        }
        while (auto done = readback.take())
            check(std::move(done));
        EXPECT_EQ(next, frames);
        for (const auto& frame : held)
            EXPECT_EQ(frame->rgba.size(), std::size_t(width * height * 4));
    }
}

} // namespace
