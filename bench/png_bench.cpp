// SPDX-License-Identifier: MIT
// PNG encoding of tunnel frames as qel-host render writes them (output/png_encoder.h, timed as
// png_encode/igzip/up), against the other compressor and row filter rules (png_variants.h) and
// the writer it replaced (libpng, zlib level 1, unfiltered rows) as the baseline. The frames
// are real: four views of the tunnel at 1024x1024, read back as render reads them (bottom-up
// RGBA). Each benchmark's time is the encoding thread's CPU time per frame; the counter `bytes`
// is the mean size of a frame's file.
#include "bench_registry.h"
#include "bench_scene.h"
#include "output/png_encoder.h"
#include "png_variants.h"

#include <benchmark/benchmark.h>
#include <png.h>

#include <GL/gl.h>

#include <csetjmp>
#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr float frame_positions[] = {6.0f, 19.5f, 33.0f, 51.0f};

const std::vector<std::vector<std::uint8_t>>& tunnel_frames()
{
    static const std::vector<std::vector<std::uint8_t>> frames = [] {
        bench_scene& scene = bench_scene::of_size(reference_size.width, reference_size.height);
        std::vector<std::vector<std::uint8_t>> read;
        for (const float position : frame_positions) {
            scene.tunnel().frame(position);
            std::vector<std::uint8_t> rgba(std::size_t(scene.width()) * std::size_t(scene.height()) * 4);
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glReadPixels(0, 0, scene.width(), scene.height(), GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
            read.push_back(std::move(rgba));
        }
        return read;
    }();
    return frames;
}

template <class Encoder>
void time_encoder(benchmark::State& state, Encoder& encoder)
{
    const auto& frames = tunnel_frames();
    std::size_t bytes = 0;
    std::size_t i = 0;
    for (auto _ : state) {
        const auto file = encoder.encode(frames[i % frames.size()].data(), reference_size.width,
                                         reference_size.height, true);
        bytes += file.size();
        benchmark::DoNotOptimize(file.data());
        ++i;
    }
    state.counters["bytes"] = double(bytes) / double(i);
}

// The encoder qel-host writes with.
void png_encode_used(benchmark::State& state)
{
    qel_png_encoder encoder;
    time_encoder(state, encoder);
}

void png_encode_variant(benchmark::State& state, bench_png_compressor compressor, bench_png_row_filter rule)
{
    bench_png_variant_encoder encoder(compressor, rule);
    time_encoder(state, encoder);
}

// The former writer, kept here as the baseline: libpng writing into memory.
void append_to_vector(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

bool libpng_encode(const std::uint8_t* rgba, int width, int height, std::vector<std::uint8_t>& out)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &out, append_to_vector, nullptr);
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_buffer_size(png, std::size_t(1) << 17);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_write_info(png, info);
    png_set_filler(png, 0, PNG_FILLER_AFTER);
    const std::size_t stride = std::size_t(width) * 4;
    for (int y = 0; y < height; ++y)
        png_write_row(png, rgba + std::size_t(height - 1 - y) * stride);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

void png_encode_libpng_zlib(benchmark::State& state)
{
    const auto& frames = tunnel_frames();
    std::vector<std::uint8_t> out;
    out.reserve(std::size_t(4) << 20);
    std::size_t bytes = 0;
    std::size_t i = 0;
    for (auto _ : state) {
        out.clear();
        if (!libpng_encode(frames[i % frames.size()].data(), reference_size.width, reference_size.height, out)) {
            state.SkipWithError("libpng failed");
            return;
        }
        bytes += out.size();
        ++i;
    }
    state.counters["bytes"] = double(bytes) / double(i);
}

} // namespace

void register_png_benchmarks()
{
    const struct {
        const char* name;
        bench_png_compressor compressor;
    } compressors[] = {{"igzip", bench_png_compressor::igzip}, {"libdeflate", bench_png_compressor::libdeflate}};
    const struct {
        const char* name;
        bench_png_row_filter rule;
    } rules[] = {
        {"none", bench_png_row_filter::none},
        {"sub", bench_png_row_filter::sub},
        {"up", bench_png_row_filter::up},
        {"sub_or_up", bench_png_row_filter::sub_or_up},
    };
    for (const auto& compressor : compressors)
        for (const auto& rule : rules) {
            const std::string name = std::string("png_encode/") + compressor.name + "/" + rule.name;
            // igzip with Up is qel-host's own encoder, timed as it runs in a render.
            if (compressor.compressor == bench_png_compressor::igzip && rule.rule == bench_png_row_filter::up)
                benchmark::RegisterBenchmark(name.c_str(), png_encode_used)->Unit(benchmark::kMillisecond);
            else
                benchmark::RegisterBenchmark(name.c_str(), png_encode_variant, compressor.compressor, rule.rule)
                    ->Unit(benchmark::kMillisecond);
        }
    benchmark::RegisterBenchmark("png_encode/libpng_zlib_baseline", png_encode_libpng_zlib)->Unit(benchmark::kMillisecond);
}
