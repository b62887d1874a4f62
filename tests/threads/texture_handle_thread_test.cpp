// SPDX-License-Identifier: MIT
// Texture handles sharing one neutral transform, copied, assigned and destroyed on several
// threads at once. The transform must outlive every handle that holds it and be freed once,
// by whichever handle goes last: here the original, on the test's own thread, which the
// allocation probe observes.
#include "allocation_probe.h"
#include "qel_texture.h"

#include <gtest/gtest.h>

#include <barrier>
#include <thread>
#include <vector>

namespace {

constexpr int thread_count = 4;
constexpr int rounds_per_thread = 20000;

// Copies of `shared` made and dropped in every way a handle can take or give up a reference.
void churn(const qel_texture& shared)
{
    qel_texture own(0, 0);                 // a transform of its own, dropped below
    for (int k = 0; k < rounds_per_thread; ++k) {
        qel_texture copy(shared);          // copy construction takes a reference
        own = copy;                        // assignment takes one and drops the old transform's
        qel_texture again = own;
        own = qel_texture();               // back to a fresh transform: drops the shared one
    }
}

} // namespace

TEST(TextureHandleThreads, SharedTransformIsFreedOnceByTheLastHandle)
{
    allocation_probe::start();
    auto* original = new qel_texture(7, qel_gl_texture_2d);
    qel_transform_obj* const transform = original->transform;
    const long live_with_original = allocation_probe::live_blocks();

    std::barrier start_together(thread_count);
    std::vector<std::thread> threads;
    for (int t = 0; t < thread_count; ++t)
        threads.emplace_back([&] {
            start_together.arrive_and_wait();
            churn(*original);
        });
    for (auto& thread : threads)
        thread.join();

    // Every copy is gone: the original's reference alone keeps the transform.
    EXPECT_FALSE(allocation_probe::was_released(transform))
        << "the transform was freed while the original still held it";
    EXPECT_EQ(original->transform, transform);
    // Starting the threads allocates on this thread too (freed on theirs), so live blocks are
    // counted from here.
    const long live_before_delete = allocation_probe::live_blocks();
    delete original;
    allocation_probe::stop();
    EXPECT_TRUE(allocation_probe::was_released(transform))
        << "the last handle went but the transform was not freed (its count was lost)";
    EXPECT_EQ(live_with_original, 2) << "the original handle and its transform";
    EXPECT_EQ(allocation_probe::live_blocks(), live_before_delete - 2)
        << "deleting the last handle did not free exactly the handle and its transform";
}
