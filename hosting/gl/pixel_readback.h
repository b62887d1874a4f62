// Reading frames back from the bound framebuffer through a ring of pixel buffer objects, so
// that the copy of frame N overlaps the rendering of frames N+1 and after instead of
// stalling on it.
//
// start() begins the read of the current framebuffer and, once the ring is full, returns the
// oldest frame, whose read has had the most time to complete; finish() returns the frames
// still in the ring, oldest first. Needs the GL context current for its whole life.
//
// On a software rasteriser, whose read is a copy from memory whatever the destination, start()
// reads straight into a frame, which is handed out in the same rhythm.
//
// Given the rendering context and the number of framebuffers drawn into in turn, reads on a
// software rasteriser go to a thread with a context of its own (qel_reader_thread), which
// waits for the frame it reads and not for the ones drawn after it. start() then reads the
// colour renderbuffer of the bound read framebuffer and returns once the framebuffer to be
// drawn into next is read: at most framebuffers - 1 frames are in flight. With two
// framebuffers the frame before is read before this one goes to the rasteriser; with three or
// more, start() waits for the frame before to be drawn and the one before that is read while
// both newer ones rasterise. Where the driver cannot make that second context, frames are
// read straight, as without it.
//
// The frames handed out are recycled: a frame whose every other holder has let it go is
// filled again, so a steady run obtains no new pixel memory per frame.
#pragma once

#include "gl/read_frame.h"
#include "gl/reader_thread.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <vector>

class qel_pixel_readback {
public:
    qel_pixel_readback(int width, int height, int ring_size);
    qel_pixel_readback(int width, int height, int ring_size, qel_headless_gl& renderer, int framebuffers);
    ~qel_pixel_readback();

    qel_pixel_readback(const qel_pixel_readback&) = delete;
    qel_pixel_readback& operator=(const qel_pixel_readback&) = delete;

    // Makes `count` frames on a thread of its own, for start() to fill: a run's first frames
    // then find their memory obtained and touched (about 3 ms a 1024x1024 frame) instead of
    // obtaining it on the rendering thread, which the rasteriser waits for.
    void make_frames_ahead(std::size_t count);

    // Work for a context of the rendering context's share group (making the frames'
    // renderbuffers, say): begun on the reading thread where there is one, so that it runs
    // while the rendering thread goes on; finish_shared_work() waits for it, or does it on the
    // calling thread if the reading thread has not, and rethrows what it threw.
    void begin_shared_work(std::function<void()> work);
    void finish_shared_work();

    std::shared_ptr<qel_frame> start(std::int64_t index);
    std::shared_ptr<qel_frame> finish();

private:
    std::shared_ptr<qel_frame> collect();
    std::shared_ptr<qel_frame> unused_frame();
    std::shared_ptr<qel_frame> free_frame() const;   // one nobody else holds, or none

    int width_;
    int height_;
    std::size_t ring_size_;
    bool direct_;
    std::vector<std::uint32_t> buffers_;
    std::size_t next_ = 0;
    std::deque<std::pair<std::int64_t, std::uint32_t>> pending_;   // frame index, buffer
    std::vector<std::shared_ptr<qel_frame>> frames_;
    std::future<std::vector<std::shared_ptr<qel_frame>>> frames_ahead_;
    std::function<void()> shared_work_;   // without a reading thread: done in finish_shared_work()
    std::deque<std::shared_ptr<qel_frame>> read_;   // read straight into, not yet handed out
    std::size_t in_flight_ = 0;   // with a reader thread: frames it may hold unread
    std::optional<qel_reader_thread> reader_;
    bool checked_reader_ = false;   // whether the reader's context was made
};
