// SPDX-License-Identifier: MIT
// The module session's contract, in process: the module calls each of its calls makes, in
// the engine's order (a plug-in that writes its calls down is the judge), what render_frame
// answers, the inputs found and set by name and type, and each call's failure: its kind and
// its message, naming the module and the call.
#include "gl_test_context.h"
#include "loading/module_session.h"
#include "qel_failure.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

const std::string recorder = QEL_RECORDER_PLUGIN;   // writes its calls down; draws on frames 1, 3, 4...
const std::string faulty = QEL_FAULTY_PLUGIN;       // fails in the call QEL_TEST_FAULT names
const std::string echo = QEL_INPUT_ECHO_PLUGIN;     // position, gain, count, tint, corner, pattern, render_in

// The recorder's log, in a file of this test's own, for as long as it lives.
class call_log {
public:
    call_log()
        : path_(std::filesystem::temp_directory_path()
                / ("qel-session-calls-" + std::to_string(getpid()) + "-" + std::to_string(++count_) + ".log"))
    {
        std::filesystem::remove(path_);
        setenv("QEL_TEST_CALL_LOG", path_.c_str(), 1);
    }
    ~call_log()
    {
        unsetenv("QEL_TEST_CALL_LOG");
        std::filesystem::remove(path_);
    }
    call_log(const call_log&) = delete;
    call_log& operator=(const call_log&) = delete;

    void note(const std::string& line) const { std::ofstream(path_, std::ios::app) << line << "\n"; }
    std::vector<std::string> lines() const
    {
        std::vector<std::string> found;
        std::ifstream in(path_);
        for (std::string line; std::getline(in, line);)
            found.push_back(line);
        return found;
    }

private:
    static inline int count_ = 0;
    std::filesystem::path path_;
};

// The calls a session makes from its opening to its end, and what each frame answered.
TEST(ModuleSession, DrivesTheModuleInTheEnginesOrderAndPairsEndRenderWithDrawnFrames)
{
    REQUIRE_GL();
    const call_log log;
    std::vector<bool> drew;
    {
        auto session = qel_open_module_session(recorder, 0, "");
        log.note("-- opened");
        session->prepare();
        log.note("-- prepared");
        const std::function<void()> children = [&] { log.note("children"); };
        for (int frame = 0; frame < 3; ++frame)
            drew.push_back(session->render_frame(children));
        log.note("-- closing");
    }
    EXPECT_EQ(drew, (std::vector<bool>{true, false, true}));
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "get_num_modules",
                               "create_new_module 0",
                               "describe",
                               "create_parameters",
                               "-- opened",
                               "prepare, GL current",
                               "-- prepared",
                               "begin_render position 0, drew",
                               "children",
                               "end_render",
                               "begin_render position 0, did not draw",
                               "begin_render position 0, drew",
                               "children",
                               "end_render",
                               "-- closing",
                               "destroy_module 0",
                               "module destructor",
                               "delete parameter position",
                               "delete parameter render_out",
                           }));
}

TEST(ModuleSession, FindsAndSetsInputsByNameAndType)
{
    auto session = qel_open_module_session(echo, 0, "");
    EXPECT_NE(session->find_input<qel_param_int>("count"), nullptr);
    EXPECT_EQ(session->find_input<qel_param_float>("count"), nullptr) << "an int input found as a float";
    EXPECT_NE(session->find_input<qel_param_float3>("tint"), nullptr);
    EXPECT_EQ(session->find_input<qel_param_float4>("tint"), nullptr) << "a float3 input found as a float4";
    EXPECT_NE(session->find_input("render_in"), nullptr);
    EXPECT_EQ(session->find_input("nothing"), nullptr);

    EXPECT_TRUE(session->set_float("gain", 2.5f));
    EXPECT_EQ(*session->find_input<qel_param_float>("gain")->value_at(0), 2.5f);
    EXPECT_FALSE(session->set_float("count", 1.0f)) << "an int input set as a float";
    EXPECT_FALSE(session->set_float("nothing", 1.0f));
    EXPECT_TRUE(session->set_texture("pattern", qel_texture()));
    EXPECT_FALSE(session->set_texture("gain", qel_texture())) << "a float input set as a texture";
    EXPECT_EQ(session->render_output(), nullptr) << "the module has no render output";
}

// One misbehaving call: where the session is driven to, the plug-in's fault, and what the
// session throws for it.
struct fault_case {
    const char* name;
    const char* plugin_fault;   // QEL_TEST_FAULT for the faulty plug-in; empty: none
    int steps;                  // 0 opens the session, 1 prepares it too, 2 also draws a frame
    int prepares;               // how many times step 1 prepares (0: the frame comes unprepared)
    qel_failure_kind kind;
    std::string message;
};

std::ostream& operator<<(std::ostream& out, const fault_case& c)
{
    return out << c.name;
}

class ModuleSessionFaults : public testing::TestWithParam<fault_case> {};

TEST_P(ModuleSessionFaults, FailureNamesTheModuleAndTheCall)
{
    REQUIRE_GL();
    const fault_case& c = GetParam();
    if (c.plugin_fault[0] != '\0')
        setenv("QEL_TEST_FAULT", c.plugin_fault, 1);
    std::optional<qel_failure> failure;
    try {
        auto session = qel_open_module_session(faulty, 0, "");
        if (c.steps >= 1)
            for (int i = 0; i < c.prepares; ++i)
                session->prepare();
        if (c.steps >= 2)
            session->render_frame(nullptr);
    } catch (const qel_failure& thrown) {
        failure = thrown;
    }
    unsetenv("QEL_TEST_FAULT");
    ASSERT_TRUE(failure.has_value()) << "nothing was thrown";
    EXPECT_EQ(int(failure->kind()), int(c.kind));
    EXPECT_EQ(std::string(failure->what()), c.message);
}

const std::string faulty_module = faulty + ": module 0";

INSTANTIATE_TEST_SUITE_P(
    Table, ModuleSessionFaults,
    testing::Values(
        fault_case{"create_parameters_throws_an_error", "create_parameters:throw_error", 0, 1, qel_failure_kind::plugin,
                   faulty_module + ": create_parameters threw an exception (std::runtime_error): broken on purpose"},
        fault_case{"prepare_throws_an_int", "prepare:throw_int", 1, 1, qel_failure_kind::plugin,
                   faulty_module + ": prepare threw an exception (int)"},
        fault_case{"begin_render_runs_out_of_memory", "begin_render:bad_alloc", 2, 1, qel_failure_kind::plugin,
                   faulty_module + ": begin_render ran out of memory (std::bad_alloc)"},
        fault_case{"end_render_throws_an_error", "end_render:throw_error", 2, 1, qel_failure_kind::plugin,
                   faulty_module + ": end_render threw an exception (std::runtime_error): broken on purpose"},
        fault_case{"a_frame_before_prepare", "", 2, 0, qel_failure_kind::plugin,
                   faulty_module + ": a frame was asked for before prepare"},
        fault_case{"prepare_twice", "", 1, 2, qel_failure_kind::plugin,
                   faulty_module + ": prepare is called once only"}),
    [](const testing::TestParamInfo<fault_case>& info) { return std::string(info.param.name); });

TEST(ModuleSession, AModuleClassNotOfferedIsABadRequestStartingWithTheCallersLabel)
{
    try {
        qel_open_module_session(recorder, 2, "--module 2");
        FAIL() << "module class 2 was made";
    } catch (const qel_failure& failure) {
        EXPECT_EQ(failure.kind(), qel_failure_kind::bad_request);
        EXPECT_EQ(std::string(failure.what()), "--module 2: " + recorder + " offers 1 module class(es), numbered 0 to 0");
    }
}

} // namespace
