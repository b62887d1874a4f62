// SPDX-License-Identifier: MIT
#include "bench_scene.h"

#include "qel_failure.h"

#include "scene/builtin_textures.h"

#include <memory>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Held by pointer so that references from of_size survive the vector's growth, until release.
std::vector<std::unique_ptr<bench_scene>> scenes;

} // namespace

bench_scene& bench_scene::of_size(int width, int height)
{
    for (auto& scene : scenes)
        if (scene->width() == width && scene->height() == height) {
            // Another size's context may have become current since this scene was last asked for.
            scene->gl_->context().make_current();
            return *scene;
        }
    // make_unique cannot reach the private constructor, hence the plain new.
    scenes.emplace_back(new bench_scene(width, height));
    return *scenes.back();
}

void bench_scene::release()
{
    for (auto& scene : scenes) {
        // The destructor does not switch contexts, so its GL deletions would otherwise land in
        // whichever one was current.
        scene->gl_->context().make_current();
        scene.reset();
    }
    scenes.clear();
}

bench_scene::bench_scene(int width, int height)
{
    try {
        gl_ = std::make_unique<qel_headless_framebuffer>(width, height);
    } catch (const qel_failure& failure) {
        std::fprintf(stderr, "qel_bench: no GL context of %dx%d: %s\n", width, height, failure.what());
        std::exit(1);
    }
    const qel_rgba_image base_image = qel_builtin_base_texture();
    const qel_rgba_image detail_image = qel_builtin_detail_texture();
    base_side_ = base_image.width;
    detail_side_ = detail_image.width;
    base_ = std::make_unique<qel_gl_texture>(base_image, "built-in base texture");
    detail_ = std::make_unique<qel_gl_texture>(detail_image, "built-in detail texture");
    tunnel_ = std::make_unique<bench_tunnel>(base_->handle(), detail_->handle());
}

bench_scene::~bench_scene()
{
    // The tunnel was given both texture handles, so it goes before them; gl_ is destroyed after
    // this body, so the context outlives all three.
    tunnel_.reset();
    base_.reset();
    detail_.reset();
}
