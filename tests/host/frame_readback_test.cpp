// Reading frames back as qel-host's render and view do: a run of frames into the framebuffers
// used in turn, handed out oldest first once the ring is full, each with the picture that was
// drawn into it, and the frame memory used again once nobody holds it.
#include "gl_test_context.h"
#include "qel_hosting.h"

#include <GL/gl.h>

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

TEST(frame_readback, hands_frames_out_oldest_first_once_the_ring_is_full)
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
            auto done = readback.start(i - 1);
            EXPECT_EQ(done == nullptr, i - 1 < 2) << "at frame " << i - 1;
            if (done)
                out.push_back(std::move(done));
        }
    }
    targets.read_from(4);
    if (auto done = readback.start(4))
        out.push_back(std::move(done));
    while (auto done = readback.finish())
        out.push_back(std::move(done));
    ASSERT_EQ(out.size(), 5u);
    for (std::int64_t i = 0; i < 5; ++i)
        expect_frame(out[std::size_t(i)], i);
}

TEST(frame_readback, uses_a_frame_again_once_it_is_let_go)
{
    REQUIRE_GL();
    qel_frame_targets targets(width, height, 2);
    qel_pixel_readback readback(width, height, 1);
    draw_frame(targets, 0);
    EXPECT_EQ(readback.start(0), nullptr);
    draw_frame(targets, 1);
    std::shared_ptr<qel_frame> first = readback.start(1);
    expect_frame(first, 0);
    const qel_frame* first_memory = first.get();
    std::shared_ptr<qel_frame> second = readback.finish();
    expect_frame(second, 1);
    EXPECT_NE(second.get(), first_memory) << "a frame still held was filled again";
    first.reset();
    draw_frame(targets, 2);
    EXPECT_EQ(readback.start(2), nullptr);
    const std::shared_ptr<qel_frame> third = readback.finish();
    expect_frame(third, 2);
    EXPECT_EQ(third.get(), first_memory) << "the frame let go was not used again";
}

} // namespace
