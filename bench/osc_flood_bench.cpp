// SPDX-License-Identifier: MIT
// qel-host view's frame under a flood of Open Sound Control messages, against the same frame
// without them, the two run in alternation on the headless context at the reference size.
//
// The flood is 10,000 messages a second at 60 frames a second: 167 messages a frame, sent
// from this process to view's receiver over loopback UDP before each flooded frame (outside
// the timing, as a controller's sending is another program's work). The flooded frame is what
// view's frame loop does with them: read them from the socket, keep each address's latest
// value, apply them through the scene's live setters, then draw.
#include "bench_registry.h"
#include "bench_scene.h"
#include "paired_timing.h"

#include "engine_conventions.h"
#include "scene/module_scene.h"
#include "view/live_inputs.h"
#include "view/osc_apply.h"
#include "view/osc_receiver.h"

#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <lo/lo.h>

#include <cstdio>
#include <sstream>
#include <string>

namespace {

constexpr int messages_a_second = 10000;
constexpr int frames_a_second = 60;
constexpr int messages_a_frame = (messages_a_second + frames_a_second - 1) / frames_a_second;
// As view reads them at most.
constexpr std::size_t most_messages_a_frame = 4096;

void osc_flood_frame(benchmark::State& state)
{
    // The context current, the framebuffer bound: the scene draws into it.
    bench_scene::of_size(reference_size.width, reference_size.height);
    qel_scene_settings settings;
    settings.plugin_path = QEL_TUNNEL_PLUGIN;
    qel_scene scene(settings);
    std::vector<qel_input_value> live = qel_live_inputs(
        scene, {qel_input_value::builtin_texture(qel_base_texture_input, "", qel_builtin_picture::base),
                qel_input_value::builtin_texture(qel_detail_texture_input, "", qel_builtin_picture::detail),
                qel_input_value::number(qel_position_input, "", 0.0, 0.0, qel_input_need::if_present)});
    scene.set_inputs(live);
    scene.start();
    const std::vector<qel_osc_address> addresses = qel_osc_addresses(scene, live);
    std::ostringstream refusals;
    qel_osc_receiver receiver(0, addresses, refusals);
    qel_osc_changes changes(addresses.size());
    qel_view_state start;
    start.trans_position = 0.1f;
    qel_view_controls controls(start);
    const std::string port = std::to_string(receiver.port());
    lo_address to_view = lo_address_new("127.0.0.1", port.c_str());
    const qel_scene::number_slot position = scene.number_slot_of(qel_position_input);
    // As view draws a square window's frame.
    const qel_frame_view frame{reference_size.width, reference_size.height, qel_fit::bars};

    timed_samples quiet, flooded;
    std::size_t read = 0;
    long long i = 0;
    for (auto _ : state) {
        double flooded_seconds = 0.0;
        for (int slot = 0; slot < 2; ++slot) {
            scene.set_number(position, frame_position(i));
            if (rotated_slot(i, 0, 2) == slot) {
                state.PauseTiming();
                // The child along its range and the flight's speed, as a fader sends them.
                for (int m = 0; m < messages_a_frame; ++m)
                    lo_send(to_view, m % 2 ? "/qel/trans_position" : "/qel/speed", "f", float(m % 100) * 0.01f);
                state.ResumeTiming();
                flooded_seconds = flooded.time([&] {
                    // The first message waited for (it is in the socket already, sent above).
                    read += receiver.receive(changes, most_messages_a_frame, 100);
                    qel_apply_osc(changes, addresses, scene, controls, live, refusals);
                    if (controls.state().trans_position)
                        scene.set_number("trans_position", *controls.state().trans_position);
                    scene.draw(frame);
                    glFinish();
                });
            } else {
                quiet.time([&] {
                    scene.draw(frame);
                    glFinish();
                });
            }
        }
        state.SetIterationTime(flooded_seconds);
        ++i;
    }
    lo_address_free(to_view);
    state.counters["messages_a_frame"] = double(read) / double(std::max<long long>(i, 1));
    state.counters["quiet_ms"] = quiet.median_ms();
    state.counters["flooded_ms"] = flooded.median_ms();
    state.counters["quiet_fps"] = 1000.0 / quiet.median_ms();
    state.counters["flooded_fps"] = 1000.0 / flooded.median_ms();
    state.counters["flooded_over_quiet"] = flooded.median_ms() / quiet.median_ms();
    state.counters["refused"] = double(refusals.str().size());
}

} // namespace

void register_osc_benchmarks()
{
    benchmark::RegisterBenchmark("osc_flood_frame/1024x1024", osc_flood_frame)
        ->Unit(benchmark::kMillisecond)->UseManualTime();
}
