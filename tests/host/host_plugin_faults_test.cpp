// SPDX-License-Identifier: MIT
// A plug-in's faults in render: an exception out of any call, an exit() before the run is over
// and a call that never returns each end qel-host with one line naming the call, never with an
// abort, a silent exit status 0 or a process deaf to signals.
#include "host_process.h"
#include "process_watch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

#include <signal.h>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace {

const std::string faulty = QEL_FAULTY_PLUGIN;
const std::string module_label = faulty + ": module 0";

struct fault_case {
    const char* fault;       // QEL_TEST_FAULT
    std::string line;        // the whole line on standard error after "qel-host: "
};

void PrintTo(const fault_case& c, std::ostream* out)
{
    *out << c.fault;
}

class HostPluginFault : public testing::TestWithParam<fault_case> {};

TEST_P(HostPluginFault, EndsTheRunWithOneLineNamingTheCall)
{
    scratch_folder scratch;
    host_run_options options(scratch.work());
    options.env["QEL_TEST_FAULT"] = GetParam().fault;
    const host_run run =
        run_host({"render", "--plugin", faulty, "--size", "16x16", "--frames", "3", "--out", "f"}, options);
    EXPECT_EQ(run.exit_code, 1) << run.err;
    EXPECT_NE(run.err.find("qel-host: " + GetParam().line + "\n"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("terminate"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(scratch.work() / "f" / "frame-0002.png"));
}

INSTANTIATE_TEST_SUITE_P(
    Calls, HostPluginFault,
    testing::Values(
        fault_case{"get_num_modules:throw_int", faulty + ": get_num_modules threw an exception (int)"},
        fault_case{"create_new_module:throw_error",
                   module_label + ": create_new_module threw an exception (std::runtime_error): broken on purpose"},
        fault_case{"describe:throw_int", module_label + ": describe threw an exception (int)"},
        fault_case{"create_parameters:bad_alloc", module_label + ": create_parameters ran out of memory (std::bad_alloc)"},
        fault_case{"prepare:throw_int", module_label + ": prepare threw an exception (int)"},
        fault_case{"begin_render:throw_error",
                   module_label + ": begin_render threw an exception (std::runtime_error): broken on purpose"},
        fault_case{"end_render:throw_int", module_label + ": end_render threw an exception (int)"},
        fault_case{"create_parameters:exit0", "the plug-in ended the process (exit status 0) during create_parameters ("
                                                  + module_label + "); the run did not finish"},
        fault_case{"prepare:exit0",
                   "the plug-in ended the process (exit status 0) during prepare (" + module_label
                       + "); the run did not finish"},
        fault_case{"begin_render:exit0", "the plug-in ended the process (exit status 0) during begin_render ("
                                             + module_label + "); the run did not finish"}));

// destroy_module is called where nothing can fail any more (the module's destructor path): its
// exception must not abort the process.
TEST(HostPluginFaults, AnExceptionFromDestroyModuleDoesNotAbort)
{
    scratch_folder scratch;
    host_run_options options(scratch.work());
    options.env["QEL_TEST_FAULT"] = "destroy_module:throw_int";
    const host_run run =
        run_host({"render", "--plugin", faulty, "--size", "16x16", "--frames", "3", "--out", "f"}, options);
    EXPECT_NE(run.exit_code, 134) << run.err;
    EXPECT_EQ(run.err.find("terminate"), std::string::npos) << run.err;
    EXPECT_TRUE(fs::exists(scratch.work() / "f" / "frame-0002.png"));
}

// True once the process has ended, without collecting it (wait_host does).
bool ended_within(int pid, std::chrono::milliseconds limit)
{
    const auto give_up = std::chrono::steady_clock::now() + limit;
    for (;;) {
        siginfo_t info {};
        if (::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid)
            return true;
        if (std::chrono::steady_clock::now() >= give_up)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

class HostPluginHang : public testing::TestWithParam<int> {};

// A child module that never returns from begin_render: the first signal asks for a stop that
// cannot come, the second ends the process at once, by that signal, with its line.
TEST_P(HostPluginHang, TheSecondSignalEndsTheProcessAtOnce)
{
    const int signal = GetParam();
    scratch_folder scratch;
    host_run_options options(scratch.work());
    const fs::path mark = scratch.path() / "hanging";
    options.env["QEL_TEST_FAULT"] = "begin_render:hang";
    options.env["QEL_TEST_FAULT_MARK"] = mark.string();
    const int pid = start_host({"render", "--size", "16x16", "--frames", "3", "--child", faulty, "--out", "f"}, options);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fs::exists(mark) && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(fs::exists(mark)) << "the child module never reached begin_render";
    ::kill(pid, signal);
    // Sent while the first is still pending, a second signal would merge with it.
    EXPECT_TRUE(signal_taken(pid, signal)) << "the first signal was not taken";
    EXPECT_FALSE(ended_within(pid, std::chrono::milliseconds(300))) << "the hang ended by itself";
    ::kill(pid, signal);
    const bool ended = ended_within(pid, std::chrono::seconds(10));
    if (!ended)
        ::kill(pid, SIGKILL);
    const host_run run = wait_host(pid, options);
    ASSERT_TRUE(ended) << "a second signal " << signal << " did not end the process";
    EXPECT_EQ(run.exit_code, 128 + signal) << run.err;
    EXPECT_NE(run.err.find("qel-host: a second signal (" + std::to_string(signal)
                           + ") ended the process at once during begin_render (" + module_label
                           + "); the run did not finish\n"),
              std::string::npos)
        << run.err;
}

INSTANTIATE_TEST_SUITE_P(Signals, HostPluginHang, testing::Values(SIGINT, SIGTERM));

} // namespace
