// SPDX-License-Identifier: MIT
// The OBS source driven through its callbacks as OBS drives them, with libobs's real settings
// and property objects and the frames caught where OBS would take them (fake_libobs.h):
// defaults and properties, frames while shown and none while hidden, new settings taking
// effect while it runs, several sources at once, and 1,000 sources created and destroyed,
// half of them while a frame renders, with memory and threads back where they were; settings
// out of their ranges, and the flight going on from where it is when its course changes.
#include "fake_libobs.h"
#include "obs_source.h"
#include "source_renderer.h"
#include "source_settings.h"
#include "qel_obs_source_config.h"
#include "source_registration.h"

#include "check/probes/resident_memory.h"
#include "loading/own_file.h"
#include "loading/plugin_beside.h"
#include "process_watch.h"

#include <gtest/gtest.h>

#include <obs-module.h>
#include <util/base.h>

#include <cstdarg>
#include <vector>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <numeric>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

const obs_source_info& info()
{
    static const obs_source_info source_info = qel_obs_source_info(qel_obs_this_source);
    return source_info;
}

// Settings as OBS makes them for a new source: the type's defaults under what is set.
obs_data_t* settings_with(const std::function<void(obs_data_t*)>& set = {})
{
    obs_data_t* settings = obs_data_create();
    info().get_defaults2(info().type_data, settings);
    obs_data_set_int(settings, "width", 64);
    obs_data_set_int(settings, "height", 36);
    if (set)
        set(settings);
    return settings;
}

struct source {
    void* data = nullptr;
    obs_source_t* pointer = nullptr;

    source(int n, obs_data_t* settings) : pointer(fake_source(n))
    {
        data = qel_obs_source_create(qel_obs_this_source, settings, pointer);
        obs_data_release(settings);
    }
    ~source() { info().destroy(data); }
    void show() { info().show(data); }
    void hide() { info().hide(data); }
    void update(const std::function<void(obs_data_t*)>& set)
    {
        obs_data_t* settings = settings_with(set);
        info().update(data, settings);
        obs_data_release(settings);
    }
    fake_source_frames frames() const { return fake_frames_of(pointer); }
};

// Waits up to ten seconds for `done`.
bool within_seconds(const std::function<bool()>& done)
{
    for (auto deadline = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < deadline;) {
        if (done())
            return true;
        std::this_thread::sleep_for(5ms);
    }
    return done();
}

// The monotonic clock's nanoseconds, OBS's clock and the source's.
std::uint64_t now_ns()
{
    return std::uint64_t(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// How many frame intervals of `fps` apart each two frames are, in the order handed on; empty
// when two are not a whole number of intervals apart (to a nanosecond's rounding a frame).
std::vector<std::uint64_t> intervals_apart(const std::vector<std::uint64_t>& timestamps, int fps)
{
    const double interval = 1e9 / fps;
    std::vector<std::uint64_t> apart;
    for (std::size_t i = 1; i < timestamps.size(); ++i) {
        const double gap = double(timestamps[i]) - double(timestamps[i - 1]);
        const double whole = std::round(gap / interval);
        if (whole < 1 || std::abs(gap - whole * interval) > whole)
            return {};
        apart.push_back(std::uint64_t(whole));
    }
    return apart;
}

class ObsSource : public testing::Test {
protected:
    void SetUp() override { fake_forget_frames(); }
};

TEST_F(ObsSource, IsAnAsynchronousVideoSourceWithTheTunnelsProperties)
{
    EXPECT_STREQ(info().id, "qel_tunnel_source");
    EXPECT_EQ(info().type, OBS_SOURCE_TYPE_INPUT);
    EXPECT_EQ(info().output_flags, uint32_t(OBS_SOURCE_ASYNC_VIDEO));
    EXPECT_STREQ(info().get_name(info().type_data), "SourceName");

    obs_data_t* defaults = obs_data_create();
    info().get_defaults2(info().type_data, defaults);
    EXPECT_EQ(obs_data_get_int(defaults, "width"), 1280);
    EXPECT_EQ(obs_data_get_int(defaults, "height"), 720);
    EXPECT_EQ(obs_data_get_int(defaults, "fps"), 30);
    EXPECT_NEAR(obs_data_get_double(defaults, "speed"), 1800.0 / 119.0, 1e-12);
    EXPECT_EQ(obs_data_get_double(defaults, "start"), 1.0);
    EXPECT_EQ(obs_data_get_double(defaults, "trans_position"), 0.1);
    EXPECT_STREQ(obs_data_get_string(defaults, "end"), "wrap");
    EXPECT_STREQ(obs_data_get_string(defaults, "fit"), "crop");
    EXPECT_STREQ(obs_data_get_string(defaults, "tex0"), "");
    EXPECT_TRUE(obs_data_get_bool(defaults, "child"));
    obs_data_release(defaults);

    obs_properties_t* props = info().get_properties2(nullptr, info().type_data);
    for (const char* name : {"width", "height", "fps", "speed", "start", "end", "trans_position", "tex0", "tex1",
                             "fit", "child"})
        EXPECT_NE(obs_properties_get(props, name), nullptr) << name;
    for (const char* name : {"tex0", "tex1"}) {
        obs_property_t* path = obs_properties_get(props, name);
        EXPECT_EQ(obs_property_get_type(path), OBS_PROPERTY_PATH) << name;
        EXPECT_EQ(obs_property_path_type(path), OBS_PATH_FILE) << name;
    }
    obs_property_t* end = obs_properties_get(props, "end");
    ASSERT_EQ(obs_property_list_item_count(end), 3u);
    EXPECT_STREQ(obs_property_list_item_string(end, 1), "bounce");
    EXPECT_EQ(obs_property_list_item_count(obs_properties_get(props, "fit")), 3u);
    obs_properties_destroy(props);
}

TEST_F(ObsSource, SendsFramesInOrderWhileShownAndNoneWhileHidden)
{
    source tunnel(0, settings_with([](obs_data_t* s) { obs_data_set_int(s, "fps", 60); }));
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(tunnel.frames().count, 0u) << "frames before the source was shown";

    tunnel.show();
    ASSERT_TRUE(within_seconds([&] { return tunnel.frames().count >= 20; }));
    const fake_source_frames shown = tunnel.frames();
    EXPECT_EQ(shown.width, 64u);
    EXPECT_EQ(shown.height, 36u);
    EXPECT_TRUE(shown.rgba);
    EXPECT_TRUE(shown.rising);
    // Frames a sixtieth of a second apart, in OBS's nanoseconds. A frame the machine was too
    // busy to draw in time is left out, so two frames may be more sixtieths apart, never a part
    // of one; and at least somewhere one sixtieth (the intervals' greatest common divisor).
    const std::vector<std::uint64_t> apart = intervals_apart(shown.timestamps, 60);
    ASSERT_EQ(apart.size() + 1, shown.timestamps.size()) << "frames off the sixtieths of a second";
    EXPECT_EQ(std::accumulate(apart.begin(), apart.end(), std::uint64_t(0),
                              [](std::uint64_t a, std::uint64_t b) { return std::gcd(a, b); }),
              1u);
    EXPECT_GT(shown.centre[0] + shown.centre[1] + shown.centre[2], 0) << "a black centre: no tunnel drawn";

    // A frame is timed when it is begun: one begun before hide() may still be handed on
    // after it, but none is timed after it.
    tunnel.hide();
    const std::uint64_t hidden_ns = now_ns();
    std::this_thread::sleep_for(300ms);
    EXPECT_LE(tunnel.frames().last_timestamp, hidden_ns) << "frames while hidden";
    const std::uint64_t hidden_at = tunnel.frames().count;

    tunnel.show();
    ASSERT_TRUE(within_seconds([&] { return tunnel.frames().count >= hidden_at + 5; }));
    EXPECT_TRUE(tunnel.frames().rising);
}

TEST_F(ObsSource, TakesNewSettingsWhileItRuns)
{
    source tunnel(0, settings_with([](obs_data_t* s) { obs_data_set_double(s, "speed", 0.0); }));
    tunnel.show();
    ASSERT_TRUE(within_seconds([&] { return tunnel.frames().count >= 3; }));

    // A new frame size: frames of that size from then on, the source going on meanwhile.
    tunnel.update([](obs_data_t* s) {
        obs_data_set_int(s, "width", 48);
        obs_data_set_int(s, "height", 80);
        obs_data_set_double(s, "speed", 0.0);
    });
    ASSERT_TRUE(within_seconds([&] { return tunnel.frames().width == 48 && tunnel.frames().height == 80; }));

    // The fit: "bars" leaves the top and bottom rows of a tall frame black, "stretch" does not.
    const auto centre_after = [&](const char* fit, const char* texture) {
        tunnel.update([&](obs_data_t* s) {
            obs_data_set_int(s, "width", 48);
            obs_data_set_int(s, "height", 80);
            obs_data_set_double(s, "speed", 0.0);
            obs_data_set_string(s, "fit", fit);
            obs_data_set_string(s, "tex0", texture);
        });
        const std::uint64_t at = tunnel.frames().count;
        EXPECT_TRUE(within_seconds([&] { return tunnel.frames().count >= at + 3; })) << fit;
        return tunnel.frames();
    };
    const auto lit = [](const std::uint8_t* rgba) { return rgba[0] + rgba[1] + rgba[2] > 0; };
    const fake_source_frames bars = centre_after("bars", "");
    EXPECT_FALSE(lit(bars.top)) << "bars: the top row is drawn";
    EXPECT_TRUE(lit(bars.centre));
    // A texture file that cannot be read: the built-in picture, and the frames go on.
    const fake_source_frames stretched = centre_after("stretch", "/nonexistent/picture.png");
    EXPECT_TRUE(stretched.rising);
    EXPECT_TRUE(lit(stretched.top)) << "stretch: the top row is black";
    EXPECT_TRUE(lit(stretched.centre));
    EXPECT_TRUE(lit(centre_after("crop", "").top)) << "crop: the top row is black";
}

TEST_F(ObsSource, SeveralSourcesRenderAtOnce)
{
    std::vector<std::unique_ptr<source>> sources;
    for (int n = 0; n < 4; ++n) {
        sources.push_back(std::make_unique<source>(n, settings_with()));
        sources.back()->show();
    }
    for (int n = 0; n < 4; ++n)
        EXPECT_TRUE(within_seconds([&] { return sources[std::size_t(n)]->frames().count >= 10; })) << "source " << n;
}

// Sources made and destroyed as OBS does when a user adds and removes them: each shown, the
// odd ones destroyed at once (while their first frames render), the even ones after a frame.
// After a warm-up (the first source brings up the GL driver, whose display and rasteriser
// threads stay for the process), resident memory may not grow by more than allocator noise,
// and every thread started since has ended.
TEST_F(ObsSource, AThousandSourcesComeAndGoWithoutALeak)
{
    constexpr int cycles = 1000;
    constexpr int warm_up = 50;
    std::set<pid_t> threads_after_warm_up;
    long resident_after_warm_up = 0;
    int framed = 0;
    for (int i = 0; i < cycles; ++i) {
        if (i == warm_up) {
            resident_after_warm_up = qel_resident_bytes_held();
            threads_after_warm_up = listed_threads();
        }
        source tunnel(i % 2, settings_with([](obs_data_t* s) {
            obs_data_set_int(s, "width", 16);
            obs_data_set_int(s, "height", 16);
        }));
        tunnel.show();
        if (i % 2 == 0)
            framed += within_seconds([&] { return tunnel.frames().count > 0; });
        fake_forget_frames();
    }
    const long resident_end = qel_resident_bytes_held();
    EXPECT_EQ(framed, cycles / 2) << "sources that showed no frame";
    const std::set<pid_t> left = threads_still_listed(threads_started_since(threads_after_warm_up));
    EXPECT_EQ(left, std::set<pid_t>{}) << "threads started after the warm-up still running";
    ASSERT_GT(resident_after_warm_up, 0);
#ifndef __SANITIZE_ADDRESS__
    constexpr long allowed_growth = 8l << 20;
    EXPECT_LT(resident_end - resident_after_warm_up, allowed_growth)
        << "resident memory grew from " << resident_after_warm_up << " to " << resident_end << " bytes";
#else
    // The address sanitizer keeps freed blocks in quarantine, resident, so memory says nothing
    // here; its leak check at the end of the process looks for blocks left behind instead.
#endif
    std::printf("%d sources: resident %.1f MiB after %d, %.1f MiB at the end; threads %zu after %d, %zu at the end\n",
                cycles, resident_after_warm_up / 1048576.0, warm_up, resident_end / 1048576.0,
                threads_after_warm_up.size(), warm_up, listed_threads().size());
}

// A value out of its range is read as the nearer end, a choice not offered as the default:
// what the rendering thread and the module get is within the ranges the properties show.
TEST_F(ObsSource, SettingsOutOfTheirRangesAreReadAsTheNearerEnd)
{
    const qel_obs_config& config = qel_obs_this_source;
    ASSERT_EQ(config.number_count, 1);
    const qel_obs_number& distance = config.numbers[0];
    const struct {
        const char* what;
        std::function<void(obs_data_t*)> set;
        std::function<double(const qel_obs_values&)> read;
        double expected;
    } cases[] = {
        {"speed above", [](obs_data_t* s) { obs_data_set_double(s, "speed", 100.0); },
         [](const qel_obs_values& v) { return v.speed; }, config.speed.high},
        {"speed below", [](obs_data_t* s) { obs_data_set_double(s, "speed", -100.0); },
         [](const qel_obs_values& v) { return v.speed; }, config.speed.low},
        {"start below", [](obs_data_t* s) { obs_data_set_double(s, "start", -5.0); },
         [](const qel_obs_values& v) { return v.start; }, config.start.low},
        {"start above", [](obs_data_t* s) { obs_data_set_double(s, "start", 1000.0); },
         [](const qel_obs_values& v) { return v.start; }, config.start.high},
        {"distance below", [&](obs_data_t* s) { obs_data_set_double(s, distance.name, -1.0); },
         [](const qel_obs_values& v) { return v.numbers.at(0); }, distance.low},
        {"distance above", [&](obs_data_t* s) { obs_data_set_double(s, distance.name, 50.0); },
         [](const qel_obs_values& v) { return v.numbers.at(0); }, distance.high},
        {"fps below", [](obs_data_t* s) { obs_data_set_int(s, "fps", 0); },
         [](const qel_obs_values& v) { return v.fps; }, 1},
        {"fps above", [](obs_data_t* s) { obs_data_set_int(s, "fps", 100000); },
         [](const qel_obs_values& v) { return v.fps; }, 240},
        {"width below", [](obs_data_t* s) { obs_data_set_int(s, "width", -4); },
         [](const qel_obs_values& v) { return v.width; }, 1},
        {"height above", [](obs_data_t* s) { obs_data_set_int(s, "height", 1 << 20); },
         [](const qel_obs_values& v) { return v.height; }, qel_obs_max_side},
        {"end not offered", [](obs_data_t* s) { obs_data_set_string(s, "end", "sideways"); },
         [](const qel_obs_values& v) { return double(v.end); }, double(qel_flight_end::wrap)},
        {"fit not offered", [](obs_data_t* s) { obs_data_set_string(s, "fit", "zoom"); },
         [](const qel_obs_values& v) { return double(v.fit); }, double(qel_obs_default_fit)},
    };
    for (const auto& c : cases) {
        obs_data_t* settings = settings_with(c.set);
        EXPECT_EQ(c.read(qel_obs_read_settings(config, settings)), c.expected) << c.what;
        obs_data_release(settings);
    }
}

// The frames a renderer hands on, with the positions it drew them at.
class flight_record {
public:
    static void take(void* context, const qel_obs_frame& frame)
    {
        auto* record = static_cast<flight_record*>(context);
        std::lock_guard<std::mutex> lock(record->mutex_);
        record->frames_.push_back({frame.timestamp_ns, frame.position});
    }
    struct frame {
        std::uint64_t timestamp_ns;
        double position;
    };
    std::vector<frame> frames() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return frames_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<frame> frames_;
};

// A change of speed, end rule or frame rate while the source flies: the flight goes on from
// the position reached, never again from the start. From frame to frame the position moves
// by no more than the faster speed takes it in the time between them, and one frame's step of
// the slower frame rate (the first frame at a new rate is a step of the old one).
TEST_F(ObsSource, AChangeOfSpeedEndOrFrameRateFliesOnFromThePositionReached)
{
    const qel_obs_config& config = qel_obs_this_source;
    constexpr double start = 10.0;
    const struct {
        const char* what;
        std::function<void(obs_data_t*)> change;
    } cases[] = {
        {"speed", [](obs_data_t* s) { obs_data_set_double(s, "speed", 6.0); }},
        {"end", [](obs_data_t* s) { obs_data_set_string(s, "end", "bounce"); }},
        {"fps", [](obs_data_t* s) { obs_data_set_int(s, "fps", 60); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto flying = [](obs_data_t* s) {
            obs_data_set_int(s, "width", 16);
            obs_data_set_int(s, "height", 16);
            obs_data_set_int(s, "fps", 30);
            obs_data_set_double(s, "speed", 4.0);
            obs_data_set_double(s, "start", start);
        };
        const auto read = [&](const std::function<void(obs_data_t*)>& set) {
            obs_data_t* settings = settings_with(set);
            const qel_obs_values values = qel_obs_read_settings(config, settings);
            obs_data_release(settings);
            return values;
        };
        const qel_obs_values before = read(flying);
        const qel_obs_values after = read([&](obs_data_t* s) {
            flying(s);
            c.change(s);
        });
        flight_record record;
        std::size_t changed_at = 0;
        {
            qel_obs_renderer renderer(config, qel_locate_plugin_beside_own_file(config.plugin, {}, "the test's own"),
                                      before, flight_record::take, &record);
            renderer.set_showing(true);
            // Far enough from the start that flying from it again shows (and, at this speed,
            // from the tube's end for as long as the waits may take).
            ASSERT_TRUE(within_seconds([&] { return record.frames().size() >= 20; }));
            changed_at = record.frames().size();
            renderer.set_values(after);
            ASSERT_TRUE(within_seconds([&] { return record.frames().size() >= changed_at + 10; }));
        }
        const std::vector<flight_record::frame> frames = record.frames();
        ASSERT_GT(frames[changed_at - 1].position, start + 4.0 * 19 / 30 - 1e-9);
        const double fastest = std::max(std::abs(before.speed), std::abs(after.speed));
        const double one_step = fastest / std::min(before.fps, after.fps);
        for (std::size_t i = 1; i < frames.size(); ++i) {
            const double seconds = double(frames[i].timestamp_ns - frames[i - 1].timestamp_ns) * 1e-9;
            EXPECT_LE(std::abs(frames[i].position - frames[i - 1].position), fastest * seconds + one_step + 1e-9)
                << "frame " << i << " (the change after frame " << changed_at << ") at " << frames[i].position
                << ", the one before at " << frames[i - 1].position;
        }
    }
}

// OBS's log, as lines, while a test runs.
struct log_capture {
    std::vector<std::string> lines;

    log_capture() { base_set_log_handler(&log_capture::handle, this); }
    ~log_capture() { base_set_log_handler(nullptr, nullptr); }
    static void handle(int, const char* format, va_list args, void* self)
    {
        char line[1024];
        std::vsnprintf(line, sizeof line, format, args);
        static_cast<log_capture*>(self)->lines.push_back(line);
    }
    bool has(const std::string& text) const
    {
        for (const std::string& line : lines)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }
};

// The first copy of the plug-in registers the source and names its file; a second copy (an
// installed package and a build linked into the user's folder) registers nothing and says
// that it is not the one in use.
TEST(ObsSourceRegistration, TheFirstCopyRegistersAndNamesItsFileASecondSaysItIsUnused)
{
    fake_forget_types();
    const std::string own = qel_real_file_containing(reinterpret_cast<const void*>(&info));
    ASSERT_FALSE(own.empty());
    log_capture log;
    EXPECT_TRUE(qel_obs_register_source(info(), qel_obs_this_source, reinterpret_cast<const void*>(&info)));
    EXPECT_TRUE(log.has(std::string("[qel-tunnel] loaded from ") + own)) << (log.lines.empty() ? "" : log.lines[0]);
    EXPECT_FALSE(qel_obs_register_source(info(), qel_obs_this_source, reinterpret_cast<const void*>(&info)));
    EXPECT_EQ(fake_registrations_of(info().id), 1);
    EXPECT_TRUE(log.has("[qel-tunnel] not used: a source of type 'qel_tunnel_source' is registered already"));
    EXPECT_TRUE(log.has("this copy is " + own));
    fake_forget_types();
}

} // namespace
