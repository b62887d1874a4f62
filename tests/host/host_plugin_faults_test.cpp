// SPDX-License-Identifier: MIT
// A plug-in's faults in render and info: an exception out of any call, an exit() or _exit()
// before the run is over, a crash, an abort and a call that never returns each end qel-host
// with one line naming the call (and the signal), never with a bare signal, a silent exit status
// 0 or a process deaf to signals; what a plug-in forks cannot keep a run from ending.
#include "host_process.h"
#include "process_watch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fstream>
#include <regex>
#include <thread>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace {

const std::string faulty = QEL_FAULTY_PLUGIN;
const std::string module_label = faulty + ": module 0";

struct fault_case {
    const char* fault;       // QEL_TEST_FAULT
    std::string line;        // the whole line on standard error after "qel-host: "
    bool terminate_said = false;   // the runtime's own "terminate called" line comes before
};

void PrintTo(const fault_case& c, std::ostream* out)
{
    *out << c.fault;
}

// Three frames of the faulty plug-in told `fault`, rendered into f/ in the scratch folder.
host_run render_with_fault(const scratch_folder& scratch, const char* fault, std::vector<std::string> extra = {})
{
    host_run_options options(scratch.work());
    options.env["QEL_TEST_FAULT"] = fault;
    std::vector<std::string> args = {"render", "--plugin", faulty, "--size", "16x16", "--frames", "3", "--out", "f"};
    args.insert(args.end(), extra.begin(), extra.end());
    return run_host(args, options);
}

class HostPluginFault : public testing::TestWithParam<fault_case> {};

TEST_P(HostPluginFault, EndsTheRunWithOneLineNamingTheCall)
{
    scratch_folder scratch;
    const host_run run = render_with_fault(scratch, GetParam().fault);
    EXPECT_EQ(run.exit_code, 1) << run.err;
    EXPECT_NE(run.err.find("qel-host: " + GetParam().line + "\n"), std::string::npos) << run.err;
    if (!GetParam().terminate_said) {
        EXPECT_EQ(run.err.find("terminate"), std::string::npos) << run.err;
    }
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
                                             + module_label + "); the run did not finish"},
        fault_case{"prepare:_exit0", "the plug-in ended the process (exit status 0) during prepare (" + module_label
                                         + "); the run did not finish"},
        fault_case{"begin_render:_exit0", "the plug-in ended the process (exit status 0) during begin_render ("
                                              + module_label + "); the run did not finish"},
        fault_case{"prepare:segv", "the plug-in crashed (signal 11, SIGSEGV) during prepare (" + module_label
                                       + "); the run did not finish"},
        fault_case{"begin_render:abort", "the plug-in aborted (signal 6, SIGABRT) during begin_render ("
                                             + module_label + "); the run did not finish"},
        fault_case{"static_init:exit0",
                   "the plug-in ended the process (exit status 0) during dlopen (" + faulty + "); the run did not finish"},
        fault_case{"static_init:throw_int",
                   "the plug-in aborted (signal 6, SIGABRT) during dlopen (" + faulty + "); the run did not finish",
                   true}));

// The frame files in `folder`, temporaries left out.
std::vector<std::string> frame_files_in(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("frame-", 0) == 0 && name.size() == std::string("frame-0000.png").size())
            names.push_back(name);
    }
    return names;
}

class HostPluginLateFault : public testing::TestWithParam<fault_case> {};

// Faults once the frames are drawn, while the last ones may still be written: the line names
// the call, and the next one the frame files as the folder holds them.
TEST_P(HostPluginLateFault, EndsTheRunNamingTheCallAndTheFramesWritten)
{
    scratch_folder scratch;
    const host_run run = render_with_fault(scratch, GetParam().fault);
    EXPECT_EQ(run.exit_code, 1) << run.err;
    // The frames still being written when the process ended may be in the folder and not yet
    // counted, never the other way round.
    const std::string head = "qel-host: " + GetParam().line + "\nqel-host: ";
    const std::size_t at = run.err.find(head);
    ASSERT_NE(at, std::string::npos) << run.err;
    const std::string next = run.err.substr(at + head.size(), run.err.find('\n', at + head.size()) - at - head.size());
    if (next.rfind("no frame file is written in f/; the first missing is frame-0000.png", 0) == 0)
        return;
    std::smatch said;
    ASSERT_TRUE(std::regex_search(
        next, said, std::regex(R"(^(\d+) frame files? (is|are) written whole in f/ \((frame-\d{4}\.png)( to (frame-\d{4}\.png))?)")))
        << run.err;
    const std::vector<std::string> files = frame_files_in(scratch.work() / "f");
    EXPECT_LE(std::stoul(said[1]), files.size()) << run.err;
    EXPECT_NE(std::find(files.begin(), files.end(), said[3].str()), files.end()) << run.err;
    if (said[5].matched) {
        EXPECT_NE(std::find(files.begin(), files.end(), said[5].str()), files.end()) << run.err;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Calls, HostPluginLateFault,
    testing::Values(
        // A module's destructor is noexcept: its throw ends the process by abort.
        fault_case{"destructor:throw_int", "the plug-in aborted (signal 6, SIGABRT) during destroy_module ("
                                               + module_label + "); the run did not finish", true},
        fault_case{"static_exit:exit0",
                   "the plug-in ended the process (exit status 0) during dlclose (" + faulty + "); the run did not finish"}));

// info runs describe and create_parameters as render does: the same line, and no half of its
// table on standard output.
TEST(HostPluginFaults, InfoEndsWithOneLineWhenThePluginEndsTheProcess)
{
    scratch_folder scratch;
    host_run_options options(scratch.work());
    options.env["QEL_TEST_FAULT"] = "describe:exit0";
    const host_run run = run_host({"info", faulty}, options);
    EXPECT_EQ(run.exit_code, 1) << run.err;
    EXPECT_NE(run.err.find("qel-host: the plug-in ended the process (exit status 0) during describe (" + module_label
                           + "); info did not finish\n"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(run.out, "");
}

// What a plug-in prints itself goes to standard error: info's standard output is its table.
TEST(HostPluginFaults, InfoKeepsThePluginsPrintingOffItsOutput)
{
    scratch_folder scratch;
    host_run_options options(scratch.work());
    options.env["QEL_TEST_FAULT"] = "describe:print";
    const host_run run = run_host({"info", faulty}, options);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out.rfind("plug-in " + faulty + "\n", 0), 0u) << run.out;
    EXPECT_EQ(run.out.find("printed by the plug-in"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("printed by the plug-in\n"), std::string::npos) << run.err;
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// An allocation the limit refuses fails the call, and the limit is named. (A sanitizer's
// shadow memory counts as data: no limit could be given there.)
TEST(HostPluginFaults, TheMemoryLimitIsNamedWhenItStopsTheRun)
{
    scratch_folder scratch;
    const host_run run = render_with_fault(scratch, "prepare:allocate", {"--memory-limit", "2048"});
    EXPECT_EQ(run.exit_code, 1) << run.err;
    EXPECT_NE(run.err.find("qel-host: " + module_label + ": prepare ran out of memory (std::bad_alloc)\n"
                           "qel-host: the memory limit of 2048 MiB (--memory-limit) was reached\n"),
              std::string::npos)
        << run.err;
}
#endif


// destroy_module is called where nothing can fail any more (the module's destructor path): its
// exception must not abort the process.
TEST(HostPluginFaults, AnExceptionFromDestroyModuleDoesNotAbort)
{
    scratch_folder scratch;
    const host_run run = render_with_fault(scratch, "destroy_module:throw_int");
    EXPECT_NE(run.exit_code, 134) << run.err;
    EXPECT_EQ(run.err.find("terminate"), std::string::npos) << run.err;
    EXPECT_TRUE(fs::exists(scratch.work() / "f" / "frame-0002.png"));
}


// A stand-in for ffmpeg, first on the PATH of `options`: it runs `body` (after its arguments,
// the output file is $out).
void use_stand_in_ffmpeg(const scratch_folder& scratch, host_run_options& options, const std::string& body)
{
    const fs::path bin = scratch.path() / "bin";
    fs::create_directories(bin);
    std::ofstream(bin / "ffmpeg") << "#!/bin/sh\nfor out; do :; done\n" << body << "\n";
    fs::permissions(bin / "ffmpeg", fs::perms::owner_all);
    options.env["PATH"] = bin.string() + ":/usr/bin:/bin";
}

// The hidden names (temporaries) in `folder` and the folders in it.
std::vector<std::string> hidden_names_under(const fs::path& folder)
{
    std::vector<std::string> hidden;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.path().filename().string().front() == '.')
            hidden.push_back(fs::relative(entry.path(), folder).string());
    return hidden;
}

class HostPluginFaultMidRun : public testing::TestWithParam<const char*> {};

// A run that a plug-in ends in the middle, by an exit, an _exit, an abort or a crash, leaves no
// temporary of its frames, its video or its stream behind: what the worker cannot take back
// itself, its supervisor removes.
TEST_P(HostPluginFaultMidRun, LeavesNoTemporaryBehind)
{
    scratch_folder scratch;
    host_run_options options(scratch.work());
    use_stand_in_ffmpeg(scratch, options, "cat > \"$out\"");
    options.env["QEL_TEST_FAULT"] = GetParam();
    options.env["QEL_TEST_FAULT_SKIP"] = "10";
    const host_run run = run_host({"render", "--plugin", faulty, "--size", "32x32", "--frames", "50", "--out", "f",
                                   "--video", "v.mp4", "--y4m", "y.y4m"},
                                  options);
    EXPECT_EQ(run.exit_code, 1) << run.err;
    EXPECT_NE(run.err.find("during begin_render (" + module_label + "); the run did not finish\n"), std::string::npos)
        << run.err;
    EXPECT_EQ(hidden_names_under(scratch.work()), std::vector<std::string>{}) << run.err;
}

INSTANTIATE_TEST_SUITE_P(Faults, HostPluginFaultMidRun,
                         testing::Values("begin_render:exit0", "begin_render:_exit0", "begin_render:abort",
                                         "begin_render:segv"));

// A process a plug-in forks holds a copy of the pipe into ffmpeg: it is ended before ffmpeg is
// waited for, so that ffmpeg sees the end of its input, and it does not outlive the run.
TEST(HostPluginFaults, AProcessForkedInBeginRenderDoesNotHoldTheVideoOpen)
{
    scratch_folder scratch;
    host_run_options options(scratch.work());
    // It reads its input to the end, as ffmpeg does, into the file.
    use_stand_in_ffmpeg(scratch, options, "cat > \"$out\"");
    const fs::path mark = scratch.path() / "forked";
    options.env["QEL_TEST_FAULT"] = "begin_render:fork";
    options.env["QEL_TEST_FAULT_MARK"] = mark.string();
    const int pid = start_host({"render", "--plugin", faulty, "--size", "16x16", "--frames", "3", "--video", "v.mp4"},
                               options);
    const bool ended = ended_within(pid, std::chrono::seconds(60));
    if (!ended)
        ::kill(pid, SIGKILL);
    const host_run run = wait_host(pid, options);
    const std::vector<std::string> forked = log_lines(mark);
    ASSERT_FALSE(forked.empty()) << "the plug-in did not fork";
    const pid_t child = pid_t(std::stol(forked.front()));
    const bool child_ended = ::kill(child, 0) != 0 && errno == ESRCH;
    if (!child_ended)
        ::kill(child, SIGKILL);
    ASSERT_TRUE(ended) << "the run did not end: ffmpeg waited for the end of its input";
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(fs::file_size(scratch.work() / "v.mp4"), std::uintmax_t(16 * 16 * 4 * 3));
    EXPECT_TRUE(child_ended) << "the process the plug-in forked outlived the run";
}

// ffmpeg blocked opening a FIFO nobody reads keeps the run waiting for it: the second signal
// ends the run, and ffmpeg with it, instead of leaving it behind.
TEST(HostPluginFaults, TheSecondSignalLeavesNoEncoderBehind)
{
    scratch_folder scratch;
    host_run_options options(scratch.work());
    const fs::path started = scratch.path() / "encoders";
    // It notes its number, then opens its output as ffmpeg does.
    use_stand_in_ffmpeg(scratch, options, "echo $$ >> \"" + started.string() + "\"\nexec cat > \"$out\"");
    ASSERT_EQ(::mkfifo((scratch.work() / "v.mkv").c_str(), 0600), 0);
    const int pid = start_host({"render", "--size", "16x16", "--frames", "3", "--video", "v.mkv"}, options);
    // The trial on a file of the temporary folder, then the one that opens the FIFO.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (log_lines(started).size() < 2 && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(log_lines(started).size(), 2u) << "the encoder was not started";
    const pid_t encoder = pid_t(std::stol(log_lines(started).back()));
    ::kill(pid, SIGTERM);
    if (!ended_within(pid, std::chrono::milliseconds(300)))
        ::kill(pid, SIGTERM);
    const bool ended = ended_within(pid, std::chrono::seconds(10));
    if (!ended)
        ::kill(pid, SIGKILL);
    const host_run run = wait_host(pid, options);
    const bool encoder_ended = ::kill(encoder, 0) != 0 && errno == ESRCH;
    if (!encoder_ended)
        ::kill(encoder, SIGKILL);
    ASSERT_TRUE(ended) << "the second signal did not end the run";
    EXPECT_NE(run.exit_code, 0) << run.err;
    EXPECT_TRUE(encoder_ended) << "the encoder outlived the run";
}

struct hang_case {
    int signal;
    bool to_group;   // sent to the process group, as a terminal sends Ctrl-C; else to qel-host alone
    bool deaf = false;   // the plug-in ignores the stop signals before it hangs
};

void PrintTo(const hang_case& c, std::ostream* out)
{
    *out << c.signal << (c.to_group ? "-to-group" : "-to-qel-host") << (c.deaf ? "-deaf" : "");
}

class HostPluginHang : public testing::TestWithParam<hang_case> {};

// A child module that never returns from begin_render: the first signal asks for a stop that
// cannot come, the second ends the process at once, by that signal, with its line, even when
// the plug-in made the process ignore them. A signal that reaches every process of the group
// counts once.
TEST_P(HostPluginHang, TheSecondSignalEndsTheProcessAtOnce)
{
    const int signal = GetParam().signal;
    scratch_folder scratch;
    host_run_options options(scratch.work());
    options.own_group = GetParam().to_group;
    const fs::path mark = scratch.path() / "hanging";
    options.env["QEL_TEST_FAULT"] = GetParam().deaf ? "begin_render:hang_deaf" : "begin_render:hang";
    options.env["QEL_TEST_FAULT_MARK"] = mark.string();
    const int pid = start_host({"render", "--size", "16x16", "--frames", "3", "--child", faulty, "--out", "f"}, options);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fs::exists(mark) && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(fs::exists(mark)) << "the child module never reached begin_render";
    const int target = GetParam().to_group ? -pid : pid;
    ::kill(target, signal);
    // Sent while the first is still pending, a second signal would merge with it: the first is
    // taken by qel-host and by the worker it reaches first.
    const int worker = worker_of(pid);
    EXPECT_TRUE(signal_taken(pid, signal) && signal_taken(worker, signal)) << "the first signal was not taken";
    EXPECT_FALSE(ended_within(pid, std::chrono::milliseconds(300))) << "the hang ended by itself";
    ::kill(target, signal);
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

INSTANTIATE_TEST_SUITE_P(Signals, HostPluginHang,
                         testing::Values(hang_case{SIGINT, false}, hang_case{SIGTERM, false}, hang_case{SIGINT, true},
                                         hang_case{SIGTERM, true}, hang_case{SIGINT, true, true},
                                         hang_case{SIGTERM, false, true}));

} // namespace
