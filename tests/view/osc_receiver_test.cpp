// SPDX-License-Identifier: MIT
// view's Open Sound Control receiver without a window: messages sent over loopback UDP with
// liblo's own sender, read into the latest-value slots the frame loop applies. A burst keeps
// only each address's last value, a refused message touches no slot, and the pause toggles
// count after a pause value.
#include "view/osc_receiver.h"

#include <gtest/gtest.h>

#include <lo/lo.h>

#include <chrono>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Bounded: the messages are in the socket once lo_send returns, but reading them is waited
// for rather than assumed.
constexpr int wait_ms = 5000;

std::vector<qel_osc_address> table()
{
    return {{"/qel/gain", qel_osc_kind::number, "gain", 0},
            {"/qel/tint", qel_osc_kind::float3, "tint", 1},
            {"/qel/pause", qel_osc_kind::pause, "", 0},
            {"/qel/pattern", qel_osc_kind::texture, "pattern", 2}};
}

class OscReceiver : public ::testing::Test {
protected:
    OscReceiver() : addresses_(table()), receiver_(0, addresses_, refusals_), changes_(addresses_.size())
    {
        to_ = lo_address_new("127.0.0.1", std::to_string(receiver_.port()).c_str());
    }
    ~OscReceiver() override { lo_address_free(to_); }

    // Reads until `count` messages have been read or the bound passes; returns how many.
    std::size_t read(std::size_t count)
    {
        std::size_t got = 0;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
        while (got < count && std::chrono::steady_clock::now() < until)
            got += receiver_.receive(changes_, count - got, 100);
        return got;
    }

    std::vector<qel_osc_address> addresses_;
    std::ostringstream refusals_;
    qel_osc_receiver receiver_;
    qel_osc_changes changes_;
    lo_address to_ = nullptr;
};

TEST_F(OscReceiver, ABurstKeepsEachAddressesLastValue)
{
    // Batches within what any socket buffer holds, each read before the next is sent.
    constexpr int batches = 5;
    constexpr int batch = 100;
    for (int b = 0; b < batches; ++b) {
        for (int i = 0; i < batch; ++i) {
            const float value = float(b * batch + i);
            ASSERT_NE(lo_send(to_, "/qel/gain", "f", value), -1);
            ASSERT_NE(lo_send(to_, "/qel/tint", "fff", value, value + 1, value + 2), -1);
        }
        ASSERT_EQ(read(2 * batch), std::size_t(2 * batch));
    }
    const double last = batches * batch - 1;
    ASSERT_TRUE(changes_.slots[0].set);
    EXPECT_EQ(changes_.slots[0].message.numbers[0], last);
    ASSERT_TRUE(changes_.slots[1].set);
    EXPECT_EQ(changes_.slots[1].message.numbers[0], last);
    EXPECT_EQ(changes_.slots[1].message.numbers[2], last + 2);
    EXPECT_FALSE(changes_.slots[2].set);
    EXPECT_FALSE(changes_.slots[3].set);
    EXPECT_EQ(refusals_.str(), "");
}

TEST_F(OscReceiver, ARefusedMessageTouchesNoSlot)
{
    ASSERT_NE(lo_send(to_, "/qel/gain", "f", 0.5f), -1);
    ASSERT_EQ(read(1), 1u);
    const struct {
        const char* path;
        const char* why;
    } refused[] = {{"/qel/gain", "takes a float (f)"}, {"/qel/tint", "component 2 is not a finite number"},
                   {"/qel/nothing", "no such address"}, {"/qel/pattern", "takes a PNG file's path (s)"}};
    ASSERT_NE(lo_send(to_, refused[0].path, "s", "loud"), -1);
    ASSERT_NE(lo_send(to_, refused[1].path, "fff", 1.0f, std::numeric_limits<float>::infinity(), 1.0f), -1);
    ASSERT_NE(lo_send(to_, refused[2].path, "f", 1.0f), -1);
    ASSERT_NE(lo_send(to_, refused[3].path, "i", 3), -1);
    ASSERT_EQ(read(4), 4u);
    EXPECT_EQ(changes_.slots[0].message.numbers[0], 0.5);
    EXPECT_FALSE(changes_.slots[1].set);
    EXPECT_FALSE(changes_.slots[3].set);
    std::istringstream lines(refusals_.str());
    std::string line;
    for (const auto& r : refused) {
        ASSERT_TRUE(std::getline(lines, line)) << "fewer lines than refusals: " << refusals_.str();
        EXPECT_EQ(line.rfind(std::string("qel-host: osc: ") + r.path + " ", 0), 0u) << line;
        EXPECT_NE(line.find(r.why), std::string::npos) << line;
    }
    EXPECT_FALSE(std::getline(lines, line)) << "more lines than refusals: " << line;
}

TEST_F(OscReceiver, PauseTogglesCountAfterAPauseValue)
{
    const struct {
        std::vector<int> sent;   // -1: /qel/pause without an argument, else /qel/pause i VALUE
        bool has_value;
        double value;
        int toggles;
    } cases[] = {
        {{-1, -1, -1}, false, 0.0, 3},
        {{-1, 1, -1}, true, 1.0, 1},   // the value replaces the toggles before it
        {{0}, true, 0.0, 0},
    };
    for (const auto& c : cases) {
        changes_.clear();
        for (const int v : c.sent)
            ASSERT_NE(v < 0 ? lo_send(to_, "/qel/pause", "") : lo_send(to_, "/qel/pause", "i", v), -1);
        ASSERT_EQ(read(c.sent.size()), c.sent.size());
        EXPECT_EQ(changes_.slots[2].set, c.has_value);
        if (c.has_value) {
            EXPECT_EQ(changes_.slots[2].message.numbers[0], c.value);
        }
        EXPECT_EQ(changes_.pause_toggles, c.toggles);
    }
}

} // namespace
