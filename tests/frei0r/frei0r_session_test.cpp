// SPDX-License-Identifier: MIT
// The bridges through an editor's long session, in a process of its own: several sources and
// filters at once, made, drawn and destroyed on the editor's threads (an instance destroyed on
// another thread than the ones drawing the others meanwhile), textures changed between frames,
// and the process ending by exit() with instances alive, idle or with a frame in progress on
// another thread, as an editor quits. Run in a sanitized tree, any fault of memory in the
// session or at its exit is the sanitizer's report and a failing exit code.
#include "frei0r_library.h"
#include "png_picture.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr unsigned width = 64;
constexpr unsigned height = 36;
constexpr int drawing_threads = 4;
constexpr int frames_each = 40;

struct scratch {
    fs::path path = fs::temp_directory_path() / ("qel-frei0r-session-" + std::to_string(getpid()));
    scratch() { fs::create_directories(path); }
    ~scratch() { fs::remove_all(path); }
};

// One instance of the session, used by one thread at a time (frei0r's rule, which an editor
// keeps with a lock of its own).
struct session_instance {
    const frei0r_library* library = nullptr;
    f0r_instance_t instance = nullptr;
    std::mutex in_use;
    int frames = 0;
};

// What a session process does; it ends by exit(), with `ending` saying how.
enum class session_end { idle, frame_in_progress };

[[noreturn]] void run_session(session_end ending, const fs::path& folder)
{
    // Not static: they stay loaded until exit, as an editor keeps its plug-ins.
    auto* source = new frei0r_library(QEL_FREI0R_SOURCE);
    auto* filter = new frei0r_library(QEL_FREI0R_FILTER);
    if (!source->loaded() || !filter->loaded()) {
        std::fprintf(stderr, "session: %s %s\n", source->error().c_str(), filter->error().c_str());
        std::exit(3);
    }
    const std::uint8_t red[4] = {255, 0, 0, 255}, green[4] = {0, 255, 0, 255};
    const std::string textures[] = {(folder / "red.png").string(), "", (folder / "missing.png").string(),
                                    (folder / "green.png").string()};
    if (!write_plain_png(textures[0], 8, 8, red) || !write_plain_png(textures[3], 16, 4, green))
        std::exit(3);

    // Three sources and three filters, the filters made on another thread.
    auto* instances = new session_instance[6];
    for (int i = 0; i < 3; ++i) {
        instances[i].library = source;
        instances[i].instance = source->construct(width, height);
    }
    std::thread([&] {
        for (int i = 3; i < 6; ++i) {
            instances[i].library = filter;
            instances[i].instance = filter->construct(width, height);
        }
    }).join();
    for (int i = 0; i < 6; ++i)
        if (instances[i].instance == nullptr)
            std::exit(4);

    const std::vector<std::uint32_t> input(std::size_t(width) * height, 0xff806040u);
    // One frame of instance `i`, its texture changed first every third frame.
    const auto draw = [&](session_instance& one, int frame) {
        if (one.instance == nullptr)
            return;
        if (frame % 3 == 0)
            one.library->set_string(one.instance, "tex0", textures[std::size_t(frame / 3) % std::size(textures)]);
        one.library->set_double(one.instance, "speed", 0.1 + 0.01 * (frame % 7));
        std::vector<std::uint32_t> output(input.size());
        one.library->update(one.instance, 0.04 * frame, input.data(), output.data());
        ++one.frames;
    };

    // The editor's threads draw the instances in turn, while another thread destroys two of
    // them and makes them anew.
    std::atomic<int> drawn{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < drawing_threads; ++t)
        threads.emplace_back([&, t] {
            for (int frame = 0; frame < frames_each; ++frame) {
                session_instance& one = instances[(t + frame) % 6];
                std::lock_guard<std::mutex> lock(one.in_use);
                draw(one, frame);
                ++drawn;
            }
        });
    std::thread replacer([&] {
        while (drawn < drawing_threads * frames_each / 3)
            std::this_thread::yield();
        for (const int i : {0, 4}) {
            std::lock_guard<std::mutex> lock(instances[i].in_use);
            instances[i].library->destruct(instances[i].instance);
            instances[i].instance = instances[i].library->construct(width, height);
        }
    });
    for (auto& thread : threads)
        thread.join();
    replacer.join();
    for (int i = 0; i < 6; ++i)
        if (instances[i].instance == nullptr || instances[i].frames == 0)
            std::exit(5);
    // One destroyed for good on a thread of its own; the others stay alive to the end.
    std::thread([&] { filter->destruct(instances[5].instance); }).join();
    instances[5].instance = nullptr;

    if (ending == session_end::frame_in_progress) {
        // A thread that goes on drawing while the process ends: what it uses lives to the end.
        static std::atomic<bool> started{false};
        auto* drawer = new std::function<void(int)>([=](int frame) { draw(instances[1], frame); });
        std::thread([drawer, instances] {
            for (int frame = 0;; ++frame) {
                std::lock_guard<std::mutex> lock(instances[1].in_use);
                (*drawer)(frame);
                started = true;
            }
        }).detach();
        while (!started)
            std::this_thread::yield();
    }
    std::fflush(stderr);
    std::exit(0);
}

std::string text_of(const fs::path& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class Frei0rSession : public testing::TestWithParam<session_end> {};

TEST_P(Frei0rSession, EndsByExitWithInstancesAliveAndNothingCorrupted)
{
    scratch folder;
    const fs::path said = folder.path / "said.txt";
    const pid_t child = fork();
    if (child == 0) {
        std::FILE* out = std::freopen(said.c_str(), "w", stderr);
        (void)out;
        run_session(GetParam(), folder.path);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    bool ended = false;
    for (int waited = 0; waited < 120 * 20 && !ended; ++waited) {
        ended = waitpid(child, &status, WNOHANG) == child;
        if (!ended)
            usleep(50000);
    }
    if (!ended) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    const std::string text = text_of(said);
    ASSERT_TRUE(ended) << "the session did not end within 120 s\n" << text;
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << "\n" << text;
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0) << text;
    for (const char* fault : {"AddressSanitizer", "LeakSanitizer", "runtime error", "malloc(", "free(", "corrupted"})
        EXPECT_EQ(text.find(fault), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(Endings, Frei0rSession, testing::Values(session_end::idle, session_end::frame_in_progress),
                         [](const testing::TestParamInfo<session_end>& info) {
                             return info.param == session_end::idle ? std::string("idle")
                                                                    : std::string("frame_in_progress");
                         });

} // namespace
