#include "gl/pixel_readback.h"

#include "host_failure.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <utility>

namespace {

// Mesa's software rasterisers keep the framebuffer in ordinary memory and copy it out while
// glReadPixels runs, pixel buffer or not: going through a buffer there only adds a second copy.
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

qel_pixel_readback::qel_pixel_readback(int width, int height, int ring_size)
    : width_(width), height_(height), ring_size_(std::size_t(ring_size > 0 ? ring_size : 1)),
      direct_(renders_in_software()), buffers_(direct_ ? 0 : ring_size_)
{
    if (direct_)
        return;
    const auto bytes = GLsizeiptr(std::size_t(width) * std::size_t(height) * 4);
    glGenBuffers(GLsizei(buffers_.size()), buffers_.data());
    for (const GLuint buffer : buffers_) {
        glBindBuffer(GL_PIXEL_PACK_BUFFER, buffer);
        glBufferData(GL_PIXEL_PACK_BUFFER, bytes, nullptr, GL_STREAM_READ);
    }
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    if (glGetError() == GL_OUT_OF_MEMORY)
        fail_runtime("out of GL memory for the read-back buffers of " + std::to_string(width) + "x"
                     + std::to_string(height) + " frames");
}

qel_pixel_readback::qel_pixel_readback(int width, int height, int ring_size, qel_headless_gl& renderer,
                                       int framebuffers)
    : qel_pixel_readback(width, height, ring_size)
{
    if (!direct_)
        return;
    in_flight_ = std::size_t(framebuffers > 1 ? framebuffers - 1 : 1);
    reader_.emplace(renderer, width, height);
}

qel_pixel_readback::~qel_pixel_readback()
{
    if (!buffers_.empty())
        glDeleteBuffers(GLsizei(buffers_.size()), buffers_.data());
}

std::shared_ptr<qel_frame> qel_pixel_readback::start(std::int64_t index)
{
    // A driver that cannot make a second context sharing this one's objects is read here.
    if (reader_ && !checked_reader_) {
        checked_reader_ = true;
        if (!reader_->has_context())
            reader_.reset();
    }
    if (reader_) {
        GLint kind = GL_NONE, name = 0;
        glGetFramebufferAttachmentParameteriv(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                              GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &kind);
        glGetFramebufferAttachmentParameteriv(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                              GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
        if (kind != GL_RENDERBUFFER)
            fail_runtime("frame " + std::to_string(index) + " is not in a renderbuffer the read-back thread can read");
        std::shared_ptr<qel_frame> frame = unused_frame();
        frame->index = index;
        // Two frames in flight (three framebuffers or more) let the reads go two behind.
        if (in_flight_ < 2) {
            // The older frames are read before this one's commands go to the rasteriser, which
            // the contexts share: a read queued behind a frame waits for all of it.
            std::shared_ptr<qel_frame> done = reader_->in_flight() >= in_flight_ ? reader_->take() : nullptr;
            reader_->read(GLuint(name), std::move(frame));
            return done;
        }
        // llvmpipe counts a renderbuffer as drawn into, and so makes a read of it wait for
        // everything the rasteriser has queued, for as long as the finished batch of commands
        // that drew it is not reused; the rendering context reuses a finished batch for the
        // next frame it begins. So frame N-2 is read once it is drawn and frame N is begun,
        // while frames N-1 and N rasterise and frame N+1 is drawn: the rendering thread waits
        // here for frame N-1, not for a read.
        reader_->read(GLuint(name), std::move(frame), false);
        reader_->release_all_but(2);
        reader_->wait_drawn(1);
        return reader_->in_flight() > in_flight_ ? reader_->take() : nullptr;
    }
    if (direct_) {
        // Handed out in the same rhythm as through the ring, so callers see no difference.
        std::shared_ptr<qel_frame> done;
        if (read_.size() == ring_size_) {
            done = std::move(read_.front());
            read_.pop_front();
        }
        std::shared_ptr<qel_frame> frame = unused_frame();
        frame->index = index;
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, frame->rgba.data());
        read_.push_back(std::move(frame));
        return done;
    }
    std::shared_ptr<qel_frame> done;
    if (pending_.size() == buffers_.size())
        done = collect();
    const GLuint buffer = buffers_[next_];
    next_ = (next_ + 1) % buffers_.size();
    glBindBuffer(GL_PIXEL_PACK_BUFFER, buffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    pending_.emplace_back(index, buffer);
    return done;
}

std::shared_ptr<qel_frame> qel_pixel_readback::finish()
{
    if (reader_ && checked_reader_)
        return reader_->take();
    if (!read_.empty()) {
        std::shared_ptr<qel_frame> done = std::move(read_.front());
        read_.pop_front();
        return done;
    }
    return pending_.empty() ? nullptr : collect();
}

std::shared_ptr<qel_frame> qel_pixel_readback::collect()
{
    const auto [index, buffer] = pending_.front();
    pending_.pop_front();
    std::shared_ptr<qel_frame> frame = unused_frame();
    frame->index = index;
    glBindBuffer(GL_PIXEL_PACK_BUFFER, buffer);
    const void* mapped = glMapBuffer(GL_PIXEL_PACK_BUFFER, GL_READ_ONLY);
    if (mapped == nullptr) {
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        fail_runtime("cannot map the read-back buffer of frame " + std::to_string(index));
    }
    std::memcpy(frame->rgba.data(), mapped, frame->rgba.size());
    glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    return frame;
}

namespace {

std::shared_ptr<qel_frame> new_frame(int width, int height)
{
    auto frame = std::make_shared<qel_frame>();
    frame->width = width;
    frame->height = height;
    frame->rgba.resize(std::size_t(width) * std::size_t(height) * 4);
    return frame;
}

} // namespace

void qel_pixel_readback::begin_shared_work(std::function<void()> work)
{
    if (reader_)
        reader_->begin_work(std::move(work));
    else
        shared_work_ = std::move(work);
}

void qel_pixel_readback::finish_shared_work()
{
    if (reader_) {
        reader_->finish_work();
    } else if (shared_work_) {
        auto work = std::exchange(shared_work_, nullptr);
        work();
    }
}

void qel_pixel_readback::make_frames_ahead(std::size_t count)
{
    if (frames_ahead_.valid() || count == 0)
        return;
    frames_ahead_ = std::async(std::launch::async, [count, width = width_, height = height_] {
        std::vector<std::shared_ptr<qel_frame>> made;
        for (std::size_t i = 0; i < count; ++i)
            made.push_back(new_frame(width, height));
        return made;
    });
}

std::shared_ptr<qel_frame> qel_pixel_readback::free_frame() const
{
    for (const auto& frame : frames_) {
        if (frame.use_count() == 1) {
            // The last other holder let go with a release decrement; this orders its reads of
            // the pixels before the writes that refill them.
            std::atomic_thread_fence(std::memory_order_acquire);
            return frame;
        }
    }
    return nullptr;
}

std::shared_ptr<qel_frame> qel_pixel_readback::unused_frame()
{
    // The frames made ahead join the others once made; if none is free before that, waiting
    // for them costs less than making one here.
    const auto take_frames_ahead = [this] {
        for (auto& frame : frames_ahead_.get())
            frames_.push_back(std::move(frame));
    };
    if (frames_ahead_.valid() && frames_ahead_.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
        take_frames_ahead();
    if (auto frame = free_frame())
        return frame;
    if (frames_ahead_.valid()) {
        take_frames_ahead();
        if (auto frame = free_frame())
            return frame;
    }
    frames_.push_back(new_frame(width_, height_));
    return frames_.back();
}
