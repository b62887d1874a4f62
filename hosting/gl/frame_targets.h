// SPDX-License-Identifier: MIT
// The framebuffers a render run draws its frames into, used in turn, so that the read-back of
// one frame can wait until the next one has been handed to GL: the driver then renders the
// one while the other is read, instead of idling while the host reads.
//
// Each target has an RGBA8 colour renderbuffer of the run's size; they share one 24-bit depth
// renderbuffer, since one context draws the frames one after another and each frame clears
// it (GL runs a context's commands in order, so a frame's depth test never meets the next
// one's).
//
// Thread: the GL context current for the object's whole life; make_renderbuffers() in any
//   context of the rendering context's share group.
// Owns: the framebuffers and every renderbuffer, those handed to the constructor too.
// Throws: qel_failure (gl) when GL cannot make a target or it is incomplete.
// Order: destroy with the context still current; the framebuffer bound before construction is
//   bound again at the end.
#pragma once

#include <cstdint>
#include <vector>

class qel_frame_targets {
public:
    // Throws qel_failure when GL cannot make them.
    qel_frame_targets(int width, int height, int count);
    // The renderbuffers of `count` targets, a colour one for each and then the depth one,
    // made in the context current on the calling thread: any context of the rendering
    // context's share group, so that another thread can make them meanwhile. Throws
    // qel_failure when GL cannot make them.
    static std::vector<std::uint32_t> make_renderbuffers(int width, int height, int count);
    // Targets over renderbuffers from make_renderbuffers(), which they take over (and delete
    // if the framebuffers cannot be made). With a `count` above the colour renderbuffers
    // given, the other targets get theirs when first drawn into: a run's first frame waits
    // only for its own, and the next ones are made while it renders.
    qel_frame_targets(int width, int height, std::vector<std::uint32_t> renderbuffers, int count = 0);
    ~qel_frame_targets();

    qel_frame_targets(const qel_frame_targets&) = delete;
    qel_frame_targets& operator=(const qel_frame_targets&) = delete;

    // Binds the target of frame `index` for drawing and reading, with a viewport of its size.
    // Throws qel_failure when a target made here cannot be.
    void draw_into(std::int64_t index);
    // Binds the target of frame `index` for reading only (glReadPixels).
    void read_from(std::int64_t index);

private:
    std::size_t slot(std::int64_t index) const;   // the target frame `index` goes to
    // Attaches colour renderbuffer `i` and the depth one to framebuffer `i`, left bound;
    // throws if the framebuffer is not complete.
    void attach(std::size_t i) const;
    void make_colour_renderbuffer(std::size_t i);

    int width_;
    int height_;
    std::uint32_t previous_ = 0;
    std::vector<std::uint32_t> framebuffers_;
    std::vector<std::uint32_t> renderbuffers_;   // a colour one per framebuffer (0: not made yet), then the depth one
};
