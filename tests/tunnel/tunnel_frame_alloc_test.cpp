// Frames allocate nothing: a counting operator new around a few hundred frames.
#include "gl_test_context.h"
#include "gl_texture_fixture.h"
#include "tunnel_rig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <limits>
#include <new>

namespace {

constexpr int frames = 300;
constexpr int skip_every = 10;              // each tenth frame has a NaN position
constexpr float position_step = 0.37f;   // frames spread over the tube's first 111 rings
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

void* counted_allocation(std::size_t size)
{
    if (counting.load(std::memory_order_relaxed))
        allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

} // namespace

// The nothrow forms as well, which the runtime's own would route through the plain ones: the GL
// driver uses them, and a sanitizer's own versions would not pair with the delete below.
void* operator new(std::size_t size) { return counted_allocation(size); }
void* operator new[](std::size_t size) { return counted_allocation(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return counted_allocation(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return counted_allocation(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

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
    for (bool counted : {false, true}) {
        counting = counted;
        for (int i = 0; i < frames; ++i) {
            const bool skipped = i % skip_every == skip_every - 1;
            rig.set_position(skipped ? std::numeric_limits<float>::quiet_NaN() : float(i) * position_step);
            rig.module().begin_render();
            drawn += *rig.module().render_out->current_value();
            rig.module().end_render();
        }
        counting = false;
    }
    EXPECT_EQ(drawn, 2 * (frames - frames / skip_every)) << "not every frame with a finite position was drawn";
    EXPECT_EQ(allocations.load(), 0) << "frames allocated";

    // the counter itself works
    counting = true;
    delete new int(3);
    counting = false;
    EXPECT_EQ(allocations.load(), 1) << "the counting allocator did not count";
    textures.destroy();
}
