// SPDX-License-Identifier: MIT
// Two tunnels prepared at the same moment on two threads, over and over: each must build the
// very tube a single thread builds (path samples, ring frames and the display list's strips,
// bit for bit), and the trace file both rewrite stays whole. Each thread renders into a
// headless context of its own and records its own GL calls.
#include "gl/headless_framebuffer.h"
#include "qel_failure.h"
#include "gl_recorder.h"
#include "gl_test_context.h"
#include "prepared_tunnel.h"
#include "recorded_mesh.h"

#include <memory>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int thread_count = 2;
constexpr int tries = 60;
// Recording the ~80000 calls of a build is most of a try's time (several times more under the
// thread sanitizer), so the display list's strips are read back on every few tries; the path
// and the ring frames they are made from are compared on every one.
constexpr int tries_per_recording = 4;
constexpr int context_size = 16;
constexpr int rings = qel_module_dorvalen_tunnel::ring_count;

// What one prepare built, as far as it can be seen from outside the GL driver.
struct built_tube {
    std::vector<qel_vec3> path_points, ring_up, ring_side;
    recorded_mesh mesh;
};

built_tube build(bool record_calls)
{
    prepared_tunnel tunnel;
    if (record_calls)
        tunnel.prepare_recorded();
    else
        tunnel.rig.module().prepare();
    const auto& module = tunnel.rig.module();
    built_tube out;
    out.path_points.assign(module.path_points, module.path_points + rings);
    out.ring_up.assign(module.ring_up, module.ring_up + rings);
    out.ring_side.assign(module.ring_side, module.ring_side + rings);
    if (record_calls)
        out.mesh = read_recorded_mesh(tunnel.prepare_calls);
    return out;
}

bool same_bits(const std::vector<qel_vec3>& a, const std::vector<qel_vec3>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(qel_vec3)) == 0;
}

bool same_strips(const recorded_mesh& a, const recorded_mesh& b)
{
    if (a.strips.size() != b.strips.size())
        return false;
    for (std::size_t i = 0; i < a.strips.size(); ++i) {
        if (a.strips[i].size() != b.strips[i].size())
            return false;
        if (std::memcmp(a.strips[i].data(), b.strips[i].data(), a.strips[i].size() * sizeof(recorded_vertex)) != 0)
            return false;
    }
    return true;
}

// Empty when `built` is the tube `expected` describes; otherwise what differs.
std::string difference(const built_tube& built, const built_tube& expected, bool recorded)
{
    std::string out;
    if (!built.mesh.problem.empty())
        out += " recorded calls: " + built.mesh.problem + ";";
    if (!same_bits(built.path_points, expected.path_points))
        out += " path samples differ;";
    if (!same_bits(built.ring_up, expected.ring_up) || !same_bits(built.ring_side, expected.ring_side))
        out += " ring frames differ;";
    if (recorded && !same_strips(built.mesh, expected.mesh))
        out += " display list strips differ;";
    return out;
}

std::string file_content(const char* name)
{
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct worker_result {
    std::string context_error;
    int differing_tries = 0;
    std::string first_difference;
};

} // namespace

TEST(ConcurrentPrepare, TwoThreadsBuildTheSingleThreadedTube)
{
    REQUIRE_GL();
    std::remove("foobar.txt");
    const built_tube expected = build(true);
    ASSERT_EQ(expected.mesh.problem, "");
    ASSERT_EQ(expected.mesh.strips.size(), std::size_t(rings - 1));

    // Every try starts both prepares together. The threads spin rather than sleep at the
    // start line, so that both leave it within a fraction of a microsecond and their builds
    // overlap; a thread without a context still arrives, so that the other does not wait for
    // ever.
    std::atomic<int> arrivals{0};
    std::vector<worker_result> results(thread_count);
    std::vector<std::thread> threads;
    for (int t = 0; t < thread_count; ++t) {
        threads.emplace_back([&, t] {
            worker_result& result = results[t];
            std::unique_ptr<qel_headless_framebuffer> context;
            try {
                context = std::make_unique<qel_headless_framebuffer>(context_size, context_size);
            } catch (const qel_failure& failure) {
                result.context_error = failure.what();
            }
            const bool have_context = context != nullptr;
            for (int k = 0; k < tries; ++k) {
                arrivals.fetch_add(1);
                while (arrivals.load() < (k + 1) * thread_count)
                    std::this_thread::yield();
                if (!have_context)
                    continue;
                const bool record_calls = k % tries_per_recording == 0;
                const std::string problem = difference(build(record_calls), expected, record_calls);
                if (!problem.empty() && result.differing_tries++ == 0)
                    result.first_difference = "try " + std::to_string(k) + ":" + problem;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();

    for (int t = 0; t < thread_count; ++t) {
        ASSERT_EQ(results[t].context_error, "") << "thread " << t << " could not make a GL context";
        EXPECT_EQ(results[t].differing_tries, 0)
            << "thread " << t << " built a different tube in " << results[t].differing_tries << " of "
            << tries << " tries; first: " << results[t].first_difference;
    }
    // Both builds rewrite the trace file in the working directory at once, each with one
    // write through a descriptor of its own: the file holds the one line, never a mixture.
    EXPECT_EQ(file_content("foobar.txt"), "init run\n");
}
