// SPDX-License-Identifier: MIT
#include "third_party_program.h"

#include "process_environment.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <thread>


namespace fs = std::filesystem;

namespace {

// The folders that plug-in hosts scan for audio plug-ins when they start (MLT's jackrack
// module loads every LADSPA plug-in it finds, for one).
constexpr const char* audio_plugin_paths[] = {"LADSPA_PATH", "LV2_PATH", "DSSI_PATH", "VST_PATH",
                                              "LXVST_PATH", "VST3_PATH", "CLAP_PATH"};

// Separates with ':' as PATH does: "/a" and "/b" give "/a:/b", and an empty list gives an empty
// text.
std::string joined(const std::vector<fs::path>& folders)
{
    std::string text;
    for (const auto& folder : folders)
        text += (text.empty() ? "" : ":") + folder.string();
    return text;
}

// A folder holding links to the named files of `installed` (name -> file name), made afresh.
fs::path linked_folder(const fs::path& folder, const fs::path& installed, const std::vector<std::string>& names,
                       const std::string& prefix, const char* what)
{
    fs::create_directories(folder);
    for (const auto& name : names) {
        const fs::path file = installed / (prefix + name + ".so");
        if (!fs::exists(file))
            throw std::runtime_error(std::string(what) + " " + name + " is not installed (no " + file.string() + ")");
        const fs::path link = folder / file.filename();
        // Clears a link left by an earlier run, since create_symlink throws when the name is
        // taken. An error of remove itself is passed over, because create_symlink then reports
        // whatever is still in the way.
        std::error_code ignored;
        fs::remove(link, ignored);
        fs::create_symlink(file, link);
    }
    return folder;
}

// A file that cannot be opened reads as empty text; processes_in_group relies on that for
// processes that end during its scan.
std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The command names of the processes in process group `group` that the kernel still lists,
// sorted.
std::string processes_in_group(pid_t group)
{
    std::vector<std::string> found;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr)
        return {};
    while (const dirent* entry = ::readdir(proc)) {
        const std::string stat = read_file(fs::path("/proc") / entry->d_name / "stat");
        // "pid (command) state ppid pgrp ...": the command may hold spaces and parentheses.
        const std::size_t open = stat.find('('), close = stat.rfind(')');
        // Entries of /proc that are not processes have no such text and are skipped here.
        if (open == std::string::npos || close == std::string::npos || close < open)
            continue;
        // Splitting at the last ')' keeps odd command names whole: "12 (a) b) S 1 12" gives the
        // command "a) b", state S, parent 1 and group 12.
        std::istringstream rest(stat.substr(close + 1));
        std::string state;
        long parent = 0, pgrp = 0;
        // State Z is a process that has ended and only waits to be reaped, so it does not count as
        // running.
        if (rest >> state >> parent >> pgrp && pgrp == group && state != "Z")
            found.push_back(stat.substr(open + 1, close - open - 1));
    }
    ::closedir(proc);
    std::sort(found.begin(), found.end());
    std::string names;
    for (const auto& name : found)
        names += (names.empty() ? "" : ", ") + name;
    return names;
}

} // namespace

std::map<std::string, std::string> third_party_environment(const fs::path& private_folder,
                                                          const third_party_plugins& plugins)
{
    // The variables point at a real folder with nothing in it, because a host that finds its
    // variable unset may fall back on its default folders.
    const fs::path empty = private_folder / "no-plugins";
    fs::create_directories(empty);
    std::map<std::string, std::string> env;
    for (const char* name : audio_plugin_paths)
        env[name] = empty.string();
    const std::string frei0r = plugins.frei0r.empty() ? empty.string() : joined(plugins.frei0r);
    env["FREI0R_PATH"] = frei0r;
    env["MLT_FREI0R_PLUGIN_PATH"] = frei0r;
    // GStreamer reads the _1_0 names first; both are set so that neither leaks the caller's.
    const fs::path gst = linked_folder(private_folder / "gstreamer-plugins", QEL_GSTREAMER_PLUGIN_DIR,
                                       plugins.gstreamer, "libgst", "the GStreamer plug-in");
    // GStreamer caches the result of its plug-in scan in the registry, so a private one keeps this
    // scan apart from the user's.
    const fs::path registry = private_folder / "gstreamer-registry.bin";
    for (const std::string suffix : {"", "_1_0"}) {
        env["GST_PLUGIN_SYSTEM_PATH" + suffix] = "";
        env["GST_PLUGIN_PATH" + suffix] = gst.string();
        env["GST_REGISTRY" + suffix] = registry.string();
    }
    env["MLT_REPOSITORY"] = linked_folder(private_folder / "mlt-modules", QEL_MLT_MODULE_DIR, plugins.mlt, "libmlt",
                                          "the MLT module")
                                .string();
    // mpv's scripts and configuration of the user's.
    env["MPV_HOME"] = empty.string();
    return env;
}

// Builds the environment and argument arrays, forks, and lets the child redirect its streams and
// exec while the parent polls for its end. A failed set-up in the child shows as exit code 126 and
// a failed exec as 127, not as an exception.
third_party_result run_third_party(const std::vector<std::string>& args, const third_party_options& options)
{
    if (args.empty())
        throw std::runtime_error("run_third_party: no program");
    std::map<std::string, std::string> changes = third_party_environment(
        options.private_folder.empty() ? options.folder : options.private_folder, options.plugins);
    // Applied last, so a variable in options.env wins over the confinement's value, and also over
    // options.unset, which environment_with handles before the changes.
    for (const auto& [name, value] : options.env)
        changes[name] = value;
    // Everything the child needs is made here: between fork and exec only plain system calls.
    std::vector<std::string> env_text = environment_with(changes, options.unset);
    // These pointers lead into the strings of env_text, which must stay unchanged until the exec;
    // the array ends with a null pointer, as exec requires.
    std::vector<char*> envp;
    for (auto& entry : env_text)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> argv_text = args;
    std::vector<char*> argv;
    for (auto& arg : argv_text)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    // Converted before the fork because it allocates: in a program with several threads, another
    // one may hold the allocator's lock at the fork, and the child would wait for it forever.
    const std::string folder = options.folder.string(), out = options.out.string(), err = options.err.string();
    const pid_t parent = ::getpid();

    const pid_t child = ::fork();
    if (child < 0)
        throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    if (child == 0) {
        // A group of its own, so that the time limit ends what it started too; and it dies
        // with the test, should ctest end the test first.
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The death signal covers only a parent that dies after the prctl call. If it died before,
        // the child already has another parent, which this comparison with the pid taken before
        // the fork detects.
        if (::getppid() != parent)
            ::_exit(126);
        if (!options.inherit_input) {
            const int in = ::open("/dev/null", O_RDONLY);
            if (in < 0 || ::dup2(in, STDIN_FILENO) < 0)
                ::_exit(126);
        }
        if (!out.empty()) {
            const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0 || ::dup2(fd, STDOUT_FILENO) < 0)
                ::_exit(126);
        }
        // One file for both streams is opened once and shared, so they also share a write
        // position; two separate opens would overwrite each other's text.
        if (!err.empty() && err == out) {
            if (::dup2(STDOUT_FILENO, STDERR_FILENO) < 0)
                ::_exit(126);
        } else if (!err.empty()) {
            const int fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0 || ::dup2(fd, STDERR_FILENO) < 0)
                ::_exit(126);
        }
        // Comes after the opens, so relative out and err paths are resolved in the caller's
        // folder, where the parent later reads err.
        if (!folder.empty() && ::chdir(folder.c_str()) != 0)
            ::_exit(126);
        ::execvpe(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    // Set from both sides, so that the group exists before the parent may signal it.
    ::setpgid(child, child);

    third_party_result result;
    // The steady clock keeps the limit unaffected by changes to the system time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.limit_seconds);
    int status = 0;
    for (;;) {
        // WNOHANG returns 0 at once while the child runs, which leads on to the deadline check and
        // a 5 ms sleep.
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child)
            break;
        if (done < 0 && errno != EINTR)
            throw std::runtime_error(std::string("waitpid: ") + std::strerror(errno));
        if (std::chrono::steady_clock::now() >= deadline) {
            // Must come before the kill, after which there would be nothing left to name.
            const std::string running = processes_in_group(child);
            result.timed_out = "qel test: " + fs::path(args[0]).filename().string() + " did not finish within "
                               + std::to_string(options.limit_seconds) + " s (still running: " + running
                               + "); killed";
            ::kill(-child, SIGKILL);
            // SIGKILL cannot be caught, so this wait may block; it repeats when a signal
            // interrupts it.
            while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Without WUNTRACED, waitpid reports only an exit or a fatal signal, so SIGKILL gives 128 + 9
    // = 137. Test timed_out to recognise a time-out: a program that exits just before the kill
    // keeps its own status.
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // Appended only after the child has been reaped, and before err is read back, so that
    // result.err contains the line.
    if (!result.timed_out.empty()) {
        if (err.empty())
            std::cerr << result.timed_out << std::endl;
        else
            std::ofstream(options.err, std::ios::app) << "\n" << result.timed_out << "\n";
    }
    if (!err.empty())
        result.err = read_file(options.err);
    return result;
}
