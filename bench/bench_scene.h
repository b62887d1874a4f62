// SPDX-License-Identifier: MIT
// The headless context of one size with what every benchmark at that size draws with: the
// host's two built-in textures (mipmapped, trilinear, repeating, as qel-host uploads them) and
// a prepared tunnel module.
//
// Scenes are kept, one context per size, so that benchmarks of different sizes can run in
// any order (the runner interleaves repetitions); asking for a size makes its context current.
#pragma once

#include "bench_tunnel.h"
#include "scene/gl_texture.h"
#include "gl/headless_framebuffer.h"

#include <memory>
#include <set>
#include <string>

class bench_scene {
public:
    // The scene of this size, current; aborts the process when no context can be made.
    static bench_scene& of_size(int width, int height);
    // Tears every scene down, each with its own context current.
    static void release();

    // True the first time it is asked for `what` on this scene: the caller warms the
    // rasteriser's caches for that kind of frame (pipeline variants are compiled lazily).
    bool first_time(const std::string& what) { return warmed_.insert(what).second; }

    int width() const { return gl_->width(); }
    int height() const { return gl_->height(); }
    std::string renderer() const { return gl_->renderer(); }
    const std::string& origin() const { return gl_->origin(); }
    qel_gl_texture& base() { return *base_; }
    qel_gl_texture& detail() { return *detail_; }
    int base_side() const { return base_side_; }
    int detail_side() const { return detail_side_; }
    bench_tunnel& tunnel() { return *tunnel_; }

    ~bench_scene();

private:
    bench_scene(int width, int height);

    std::unique_ptr<qel_headless_framebuffer> gl_;
    std::unique_ptr<qel_gl_texture> base_;
    std::unique_ptr<qel_gl_texture> detail_;
    int base_side_ = 0;
    int detail_side_ = 0;
    std::unique_ptr<bench_tunnel> tunnel_;
    std::set<std::string> warmed_;
};

// The camera position of frame i of a run: 0 to 59.5 in steps of 0.5 and round again, the
// stretch qel-host renders by default, so both see the same mix of views.
inline float frame_position(long long i)
{
    return float(i % 120) * 0.5f;
}
