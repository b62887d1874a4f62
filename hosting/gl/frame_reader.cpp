// SPDX-License-Identifier: MIT
#include "gl/frame_reader.h"

#include "gl/buffer_ring_reader.h"
#include "gl/direct_reader.h"
#include "gl/threaded_readers.h"

#include <GL/gl.h>

#include <cstring>
#include <utility>

namespace {

// Mesa's software rasterisers keep the framebuffer in ordinary memory and copy it out while
// glReadPixels runs, pixel buffer or not.
bool renders_in_software()
{
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    if (renderer == nullptr)
        return false;
    for (const char* name : {"llvmpipe", "softpipe", "swrast"})
        if (std::strstr(renderer, name) != nullptr)
            return true;
    return false;
}

} // namespace

void qel_frame_reader::begin_shared_work(std::function<void()> work)
{
    shared_work_ = std::move(work);
}

void qel_frame_reader::finish_shared_work()
{
    if (shared_work_) {
        auto work = std::exchange(shared_work_, nullptr);
        work();
    }
}

std::unique_ptr<qel_frame_reader> qel_make_frame_reader(qel_frame_pool& frames, int ring_size,
                                                        qel_headless_gl* renderer, int framebuffers)
{
    const std::size_t ring = std::size_t(ring_size > 0 ? ring_size : 1);
    if (!renders_in_software())
        return std::make_unique<qel_buffer_ring_reader>(frames, ring);
    if (renderer == nullptr)
        return std::make_unique<qel_direct_reader>(frames, ring);
    // A frame in flight per framebuffer but the one drawn into next.
    if (framebuffers < 3)
        return std::make_unique<qel_one_behind_reader>(frames, *renderer, ring);
    return std::make_unique<qel_two_behind_reader>(frames, *renderer, ring, std::size_t(framebuffers - 1));
}
