// SPDX-License-Identifier: MIT
// One way of reading frames back from GL: frames are submitted as they are drawn and come
// back finished, oldest first, some frames later. qel_make_frame_reader() chooses the way
// for the context and the framebuffers drawn into in turn; qel_pixel_readback holds it.
//
// Thread: the thread whose context is current when the reader is made, for its whole life.
// Owns: whatever the reader reads through (pixel buffers, a thread with a context); the
//   frames belong to the qel_frame_pool given, which must outlive the reader.
// Throws: qel_failure (gl) when GL cannot read a frame (submit, take) or the shared work
//   failed (finish_shared_work).
// Order: submit() each frame once it is drawn, then take() until it returns null; frames
//   come out in the order submitted, each exactly once.
#pragma once

#include "gl/frame_pool.h"
#include "gl/headless_gl.h"

#include <cstdint>
#include <functional>
#include <memory>

class qel_frame_reader {
public:
    virtual ~qel_frame_reader() = default;

    // Begins the read of frame `index` from the bound read framebuffer. Returns the oldest
    // frame submitted before once as many are in flight as this reader keeps, else null.
    virtual std::shared_ptr<qel_frame> submit(std::int64_t index) = 0;
    // After the last submit(): the oldest frame not handed out yet, null once all are.
    virtual std::shared_ptr<qel_frame> take() = 0;

    // Work for a context of the rendering context's share group (making the frames'
    // renderbuffers, say): a reader with a thread of its own begins it there, so that it runs
    // while the rendering thread goes on; others leave it to finish_shared_work(), which
    // waits for it, or does it on the calling thread if it is not begun, and rethrows what
    // it threw.
    virtual void begin_shared_work(std::function<void()> work);
    virtual void finish_shared_work();

protected:
    qel_frame_reader() = default;

private:
    std::function<void()> shared_work_;   // begun nowhere: done in finish_shared_work()
};

// The one place the way of reading is chosen: from the renderer in the current context, the
// rendering context (none: the reads stay on the calling thread) and the count of
// framebuffers the frames are drawn into in turn. `ring_size`: the frames a reader on the
// calling thread keeps in flight.
std::unique_ptr<qel_frame_reader> qel_make_frame_reader(qel_frame_pool& frames, int ring_size,
                                                        qel_headless_gl* renderer = nullptr, int framebuffers = 1);
