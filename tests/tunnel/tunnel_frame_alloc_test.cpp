// SPDX-License-Identifier: MIT
// Frames allocate nothing: the allocation probe around a few hundred frames.
#include "allocation_probe.h"
#include "gl_test_context.h"
#include "gl_texture_fixture.h"
#include "tunnel_rig.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

constexpr int frames = 300;
constexpr int skip_every = 10;              // each tenth frame has a NaN position
constexpr float position_step = 0.37f;   // frames spread over the tube's first 111 rings

} // namespace

TEST(TunnelFrameAllocations, DrawnAndSkippedFramesAllocateNothing)
{
    REQUIRE_GL();
    tunnel_rig rig;
    ASSERT_TRUE(rig.module().prepare());
    gl_texture_pair textures;
    textures.create();
    rig.set_textures(textures.base(), textures.detail());

    // The software rasteriser compiles pipeline variants lazily (with C++ allocations) the
    // first time it meets a state; an uncounted first pass over the same frames fills its
    // caches, so the counted second pass sees only what the module itself allocates.
    int drawn = 0;
    int allocations = 0;
    for (bool counted : {false, true}) {
        if (counted)
            allocation_probe::start();
        for (int i = 0; i < frames; ++i) {
            const bool skipped = i % skip_every == skip_every - 1;
            rig.set_position(skipped ? std::numeric_limits<float>::quiet_NaN() : float(i) * position_step);
            rig.module().begin_render();
            drawn += *rig.module().render_out->current_value();
            rig.module().end_render();
        }
        if (counted) {
            allocations = allocation_probe::allocations();
            allocation_probe::stop();
        }
    }
    EXPECT_EQ(drawn, 2 * (frames - frames / skip_every)) << "not every frame with a finite position was drawn";
    EXPECT_EQ(allocations, 0) << "frames allocated";

    // the counter itself works
    // Through a volatile pointer, so that the compiler cannot drop the pair.
    allocation_probe::start();
    int* volatile block = new int(3);
    delete block;
    const int probe_count = allocation_probe::allocations();
    allocation_probe::stop();
    EXPECT_EQ(probe_count, 1) << "the allocation probe did not count";
    textures.destroy();
}
