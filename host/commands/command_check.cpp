// SPDX-License-Identifier: MIT
// qel-host check: a validator for any plug-in of this interface. Each check runs in a child
// process of its own (see check/isolation/isolated_run.h), so that a crash, an abort or a hang
// is that check's failure and the run goes on; the results are a table on standard output and,
// when asked, JSON and JUnit XML files. The order of the run and what results do to each other
// are check/check_schedule.h's; this file turns the options into its plan.
#include "commands/commands.h"

#include "check/tests/check_catalogue.h"
#include "check/reports/check_report.h"
#include "check/check_schedule.h"
#include "check/isolation/isolated_run.h"
#include "check/isolation/test_keeper.h"
#include "commands/command_line.h"
#include "commands/option_values.h"
#include "commands/plugin_options.h"
#include "command_failure.h"
#include "output/output_claims.h"
#include "output/output_folders.h"

#include <fnmatch.h>
#include <unistd.h>

#include <filesystem>

#include <chrono>
#include <cstdio>
#include <limits>
#include <random>
#include <iostream>
#include <sstream>

namespace {

// Turns the words of a check command line into settings, isolation limits and a plan, runs the
// plan and reports the results. parse_options reads and judges the options; qel_command_check then
// tests the report paths, probes the plug-in's module classes, checks the module number, and only
// after that starts the tests. reason_to_skip is handed to the plan to decide test by test, using
// the same `matches` with which require_matches refuses a pattern that fits nothing. Wrong options
// leave as exceptions, while the return value tells whether a test failed.
constexpr int default_strictness = 5;
constexpr double default_timeout = 60.0;
// 24 hours in seconds; --max-frame-ms takes the same bound times 1000, in milliseconds.
constexpr double most_timeout = 86400.0;
constexpr int frame_side = 64;
constexpr int default_timing_side = 256;
constexpr int most_timing_side = 4096;
// 2^30 MiB are 2^50 bytes, so a limit turned into bytes still fits 64 bits.
constexpr long most_memory_limit_mib = 1L << 30;
// Parsed as a signed number, hence this bound, but held unsigned: even the largest seed with the
// 999 that --repeat 1000 adds does not wrap.
constexpr long long most_seed = std::numeric_limits<long long>::max();
constexpr int most_repeat = 1000;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizers' shadow memory counts as data: any limit would stop every test.
constexpr bool limit_memory_by_default = false;
#else
constexpr bool limit_memory_by_default = true;
#endif

// Half the machine's memory: a test that runs away is stopped before the machine's
// out-of-memory killer picks among everyone's processes.
long default_memory_limit_mib()
{
    if (!limit_memory_by_default)
        return 0;
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long page_size = ::sysconf(_SC_PAGESIZE);
    // sysconf gives -1 when it cannot tell; then 0, no limit, is used rather than a limit worked
    // out from a meaningless product.
    if (pages <= 0 || page_size <= 0)
        return 0;
    // Multiplied as doubles, so the byte count cannot overflow a long before it is scaled down.
    // 4194304 pages of 4096 bytes are 16 GiB, and half of that is 8192 MiB.
    return long(double(pages) * double(page_size) / 2.0 / (1024.0 * 1024.0));
}

// The defaults and ranges in this text are written out by hand: a change to default_strictness,
// default_timeout, frame_side, default_timing_side, most_timing_side, most_seed or most_repeat
// must be made here too. It ends at the heading of the test list, which qel_check_help_text fills
// in from the catalogue before it adds help_tail.
const char help_head[] =
    "usage: qel-host check [options]\n"
    "\n"
    "Checks a plug-in of this interface the way a host would use it, and reports each test as\n"
    "pass, warn, fail or skipped with one line of why. Every test runs in a child process of its\n"
    "own, with its own GL context (EGL, headless), so a crash, an abort or a hang (the time\n"
    "limit) is that test's failure, with the signal or the time and the step it was at, and the\n"
    "run goes on to the next test.\n"
    "\n"
    "  --plugin NAME|PATH     the plug-in: a name looked up in the search path, or a path when\n"
    "                         it holds a '/' (default: render.dorvalen.tunnel)\n"
    "  --plugin-dir DIR       look for plug-ins in DIR before QEL_PLUGIN_PATH and qel-host's\n"
    "                         own folder; repeatable, searched in order (default: none)\n"
    "  --module N             the module class to check (default 0)\n"
    "  --all-modules          check every module class the plug-in offers\n"
    "  --strictness N         1 to 10: 1 to 3 run the quick tests in seconds, for an\n"
    "                         edit-compile loop; 5 most tests at moderate length, judging\n"
    "                         the module against what the engine does; from 7 also the\n"
    "                         hostile-host tests (calls out of the engine's order); 10\n"
    "                         every test with long runs (default 5)\n"
    "  --only PATTERN         run only tests whose name matches PATTERN, a shell pattern\n"
    "                         ('frames.*') or a group name; repeatable (default: all)\n"
    "  --skip PATTERN         skip tests whose name matches PATTERN; repeatable (default: none)\n"
    "  --json FILE            also write the results as JSON (default: none)\n"
    "  -y, --overwrite        replace files already at the names of --json and --junit\n"
    "                         (default -n: such a file refuses the check before the first\n"
    "                         test, naming it)\n"
    "  --junit FILE           also write the results as JUnit XML, one test suite a group\n"
    "                         (default: none)\n"
    "  --timeout SECONDS      time limit of each test, its child's start-up included\n"
    "                         (default 60)\n"
    "  --memory-limit MIB     data memory and address space (shared mappings included) each\n"
    "                         test's process may take, in MiB, 0 for no limit (default: half\n"
    "                         the machine's memory; none in a build with a sanitizer, whose\n"
    "                         shadow memory counts, and there the data memory only)\n"
    "  --size PIXELS          side of the square picture of resources.frame_time, 1 to 4096\n"
    "                         (default 256); the other tests draw at 64x64\n"
    "  --max-frame-ms MS      resources.frame_time fails when the median frame takes longer\n"
    "                         (default: no budget, the time is only reported)\n"
    "  --seed N               the seed of the inputs frames.random_inputs drives, 0 to\n"
    "                         2^63-1; printed at the start, so that a failure can be run\n"
    "                         again with it (default: a new seed each run)\n"
    "  --repeat N             run each test N times, 1 to 1000, the seed one higher each\n"
    "                         time; a test's result is its first failure, naming the\n"
    "                         repetition and its seed, else its last result (default 1)\n"
    "  --warnings-fail        a warning is a failure: its test fails and the exit code is 1\n"
    "                         (default: warnings are reported and allowed)\n"
    "  --verbose              print every test's details, not only those of warnings and\n"
    "                         failures\n"
    "  --help, -h             print this text and exit\n"
    "\n"
    "Verdicts: pass, the rule holds; warn, worth knowing but allowed (a frame that leaves GL\n"
    "state changed, a check that could not be made here); fail, a rule is broken; skipped, not\n"
    "run at this strictness, by --only or --skip, because the plug-in cannot be opened, or\n"
    "because a test it builds on failed (a module that cannot prepare, or whose frame at its\n"
    "inputs' first values fails, would only fail the same way again in every later test); a\n"
    "failure names in its details the later tests it made skipped.\n"
    "\n"
    "Isolation: check runs the plug-in's code as you, with your files and rights: it guards\n"
    "against a plug-in's faults, not its malice, and is no sandbox. Each test's process runs\n"
    "in a process group of its own under a keeper process; what it leaves running (a fork, a\n"
    "process that called setsid) is found, ended and fails the test (\"left 2 processes\n"
    "running\"). Where the kernel lets an unprivileged user make user and PID namespaces, the\n"
    "test's process is in a PID namespace of its own and cannot signal qel-host (stop it, kill\n"
    "it); where it does not (and in a build with AddressSanitizer), a plug-in can. The\n"
    "plug-in's standard output goes to standard error, each line marked as the plug-in's.\n"
    "Results come over a pipe, each line with a token new for each test, so that a plug-in\n"
    "writing a result line into a pipe it finds is not believed.\n"
    "\n"
    "Memory: resources.frame_allocations counts the heap blocks the plug-in itself obtains\n"
    "during frames, by pointing its own references to operator new, malloc and their kin (in its\n"
    "offset table, in the test's child only) at counters; the host and the GL driver are not\n"
    "counted and not slowed. resources.resident_memory sets LP_NUM_THREADS=0 in its child\n"
    "before the context is made: Mesa's software rasteriser otherwise grows its threads'\n"
    "memory in steps for tens of thousands of frames, while without them its memory is flat\n"
    "after a warm-up. Each reading is taken after the C library's allocator has given back\n"
    "its free memory (malloc_trim), so it is what the process holds. The first half of the\n"
    "watched frames is the driver's to settle in; over the later half, more than 1 KiB a\n"
    "frame, growing in most intervals, fails. The heap blocks the plug-in kept are counted\n"
    "beside it.\n"
    "\n"
    "Tests, by group, with the lowest strictness that runs each:\n";

// The codes are qel_exit_ok, qel_exit_failure and qel_exit_usage of command_failure.h and must
// stay in step with them; 2 is reached by a thrown bad_request, not by a return from this command.
const char help_tail[] =
    "\n"
    "Exit codes: 0 no test failed (warnings allowed), 1 a test failed or a result file could\n"
    "not be written, 2 bad usage (also an --only or --skip pattern that matches no test).\n";

struct check_options {
    qel_scene_settings scene;   // plug-in and module
    bool all_modules = false;
    // Needed because 0 is also the default index: without it, `--module 0 --all-modules` would
    // look like --all-modules alone.
    bool module_given = false;
    int strictness = default_strictness;
    std::vector<std::string> only;
    std::vector<std::string> skip;
    // Empty means no report was asked for, which is why the parser refuses an empty file name.
    std::string json_file;
    std::string junit_file;
    double timeout = default_timeout;
    long memory_limit_mib = default_memory_limit_mib();
    int timing_side = default_timing_side;
    // 0 stands for no budget; parse_positive refuses 0, so the option itself cannot produce it.
    double max_frame_ms = 0.0;
    // 0 is a valid seed, so whether one was given needs a flag of its own.
    bool seed_given = false;
    std::uint64_t seed = 0;
    int repeat = 1;
    bool warnings_fail = false;
    bool verbose = false;
    bool overwrite = false;   // -y: reports replace files at their names
};

double parse_positive(const std::string& option, const std::string& text, double most)
{
    const float value = qel_parse_float(option, text);
    // Written as !(value > 0) so that NaN, for which every such comparison is false, is refused
    // too; infinity fails the upper bound. The bound itself is allowed: --timeout 86400 passes,
    // 86401 does not.
    if (!(value > 0.0f) || double(value) > most)
        fail_usage(option + " " + text + ": must be above 0 and at most " + std::to_string(long(most)));
    return double(value);
}

bool matches(const std::string& pattern, const qel_check_test& test)
{
    // A group name is compared whole, and a shell pattern must cover the test's full name:
    // `frames` takes the tests whose group() is that word, `frames.*` the names that begin so, and
    // `random_inputs` alone does not reach frames.random_inputs. With flags 0, a `*` also runs
    // across dots and slashes.
    return pattern == test.group() || ::fnmatch(pattern.c_str(), test.name, 0) == 0;
}

// Why a test is not run, or empty when it is.
std::string reason_to_skip(const qel_check_test& test, const check_options& options)
{
    // Strictness is asked first, so --only does not bring in a test above the run's level; --skip
    // is asked last, so it also removes a test that --only chose. The first reason found is the
    // one reported.
    if (test.strictness > options.strictness)
        return "runs from strictness " + std::to_string(test.strictness);
    if (!options.only.empty()) {
        bool chosen = false;
        for (const auto& pattern : options.only)
            chosen = chosen || matches(pattern, test);
        if (!chosen)
            return "not chosen by --only";
    }
    for (const auto& pattern : options.skip)
        if (matches(pattern, test))
            return "left out by --skip " + pattern;
    return "";
}

// A typo in a pattern must not turn a CI gate green by running nothing.
void require_matches(const char* option, const std::vector<std::string>& patterns)
{
    // Each pattern must match by itself, at any strictness: with `--only 'frames.*' --only typo`
    // the second is refused although the first finds tests.
    for (const auto& pattern : patterns) {
        bool any = false;
        for (const qel_check_test& test : qel_check_catalogue())
            any = any || matches(pattern, test);
        if (!any)
            fail_usage(std::string(option) + " " + pattern
                       + ": matches no test (a test's name, a shell pattern such as 'frames.*', or a group "
                         "name; see qel-host check --help)");
    }
}

check_options parse_options(const std::vector<std::string>& args, bool& help)
{
    qel_command_line line("check", args, qel_check_help_text());
    qel_plugin_options plugin_options;
    check_options options;
    while (!line.done()) {
        if (!line.at_option())
            fail_usage("check takes no argument " + line.take_positional() + " (the plug-in is given with --plugin)");
        const std::string name = line.option_name();
        // Help ends the parsing at once, so the checks after the loop, on patterns and paths, are
        // not made. Options to its left have been read by then, and a wrong one among them has
        // already failed.
        if (name == "--help" || name == "-h") {
            line.take_flag();
            help = true;
            return options;
        }
        // Noted ahead of plugin_options.take, which consumes the option and ends this turn of the
        // loop.
        if (name == "--module")
            options.module_given = true;
        if (plugin_options.take(line, name, options.scene))
            continue;
        if (name == "--all-modules") {
            line.take_flag();
            options.all_modules = true;
        } else if (name == "--strictness") {
            options.strictness = int(qel_parse_integer(name, line.take_value(), 1, 10));
        } else if (name == "--only") {
            options.only.push_back(line.take_value());
            if (options.only.back().empty())
                fail_usage("--only: the pattern is empty");
        } else if (name == "--skip") {
            options.skip.push_back(line.take_value());
            if (options.skip.back().empty())
                fail_usage("--skip: the pattern is empty");
        } else if (name == "--json") {
            options.json_file = line.take_value();
            if (options.json_file.empty())
                fail_usage("--json: the file name is empty");
        } else if (name == "--junit") {
            options.junit_file = line.take_value();
            if (options.junit_file.empty())
                fail_usage("--junit: the file name is empty");
        } else if (name == "--timeout") {
            options.timeout = parse_positive(name, line.take_value(), most_timeout);
        } else if (name == "--memory-limit") {
            options.memory_limit_mib = long(qel_parse_integer(name, line.take_value(), 0, most_memory_limit_mib));
        } else if (name == "--size") {
            options.timing_side = int(qel_parse_integer(name, line.take_value(), 1, most_timing_side));
        } else if (name == "--max-frame-ms") {
            options.max_frame_ms = parse_positive(name, line.take_value(), most_timeout * 1000.0);
        } else if (name == "--seed") {
            options.seed = std::uint64_t(qel_parse_integer(name, line.take_value(), 0, most_seed));
            options.seed_given = true;
        } else if (name == "--repeat") {
            options.repeat = int(qel_parse_integer(name, line.take_value(), 1, most_repeat));
        } else if (name == "--warnings-fail") {
            line.take_flag();
            options.warnings_fail = true;
        } else if (name == "--verbose") {
            line.take_flag();
            options.verbose = true;
        } else if (qel_take_overwrite_option(name, options.overwrite)) {
            line.take_flag();
        } else {
            // No branch has consumed the option here, so the loop relies on this call not
            // returning.
            line.unknown_option();
        }
    }
    // Asked after the loop, since the two options may come in either order.
    if (options.all_modules && options.module_given)
        fail_usage("--module and --all-modules: give one of them");
    // Two reports under one name would replace each other. The test for empty keeps two reports
    // that were not asked for, both with empty names, from counting as the same file.
    if (!options.json_file.empty() && options.json_file == options.junit_file)
        fail_usage("--json and --junit name the same file " + options.json_file);
    // Gives 0 to 999999999, inside the range --seed takes, so the seed printed at the start can be
    // given back to repeat the run.
    if (!options.seed_given)
        options.seed = std::random_device{}() % 1000000000u;
    require_matches("--only", options.only);
    require_matches("--skip", options.skip);
    // Looked up only after the loop, because a --plugin-dir may follow --plugin. From here on
    // plugin_path is the located path, which the claims, the settings and the printed heading use.
    options.scene.plugin_path = plugin_options.locate(options.scene.plugin_path);
    if (!help) {
        // A report never replaces the plug-in, or a file already there unless -y.
        qel_output_claims claims(options.overwrite);
        claims.input("--plugin " + options.scene.plugin_path, options.scene.plugin_path);
        claims.output("--json " + options.json_file, options.json_file);
        claims.output("--junit " + options.junit_file, options.junit_file);
        claims.check("no test was run");
    }
    return options;
}

// A report that could not be written would be found only after every test had run: its
// folder must be there, and the name must not be a folder's, before the first test.
void require_report_path(const std::string& path, const std::string& option)
{
    if (path.empty())
        return;
    const std::string not_done = "no test was run";
    qel_require_output_folder(path, option, not_done);
    // With an error_code the query does not throw: a report that does not exist yet, the usual
    // case, reads as not being a folder. A path that is one leaves through fail_runtime, so with
    // exit code 1, not the 2 of a wrong option.
    std::error_code failed;
    if (std::filesystem::is_directory(path, failed))
        fail_runtime(option + " " + path + ": is a folder; " + not_done);
}

} // namespace

std::string qel_check_help_text()
{
    std::ostringstream text;
    text << help_head;
    std::string group;
    for (const qel_check_test& test : qel_check_catalogue()) {
        // A heading is written whenever the group differs from that of the test before, so the
        // catalogue must keep a group's tests together or its heading would appear twice. The
        // first test gets a heading because `group` starts out empty.
        if (test.group() != group) {
            group = test.group();
            text << "  " << group << ":\n";
        }
        // A name of up to 42 characters makes 51 in all. snprintf cuts a longer line at 95
        // characters instead of overrunning the buffer, and `what` is appended outside it, so its
        // length does not matter.
        char line[96];
        std::snprintf(line, sizeof line, "    %-42s %2d  ", test.name, test.strictness);
        text << line << test.what << "\n";
    }
    text << help_tail;
    return text.str();
}

int qel_command_check(const std::vector<std::string>& args)
{
    bool help = false;
    const check_options options = parse_options(args, help);
    if (help) {
        std::cout << qel_check_help_text();
        return qel_exit_ok;
    }
    // Both paths are tested ahead of the probe, so a wrong one costs no waiting.
    require_report_path(options.json_file, "--json");
    require_report_path(options.junit_file, "--junit");
    qel_check_settings settings;
    settings.plugin_path = options.scene.plugin_path;
    settings.strictness = options.strictness;
    settings.frame_size = frame_side;
    settings.timing_size = options.timing_side;
    settings.max_frame_ms = options.max_frame_ms;
    settings.seed = options.seed;

    // Taken before the probe, so run.seconds includes it; the table and the report files are
    // written after the second reading and are not counted.
    const auto began = std::chrono::steady_clock::now();
    qel_isolation isolation;
    isolation.timeout_seconds = options.timeout;
    isolation.memory_limit_mib = options.memory_limit_mib;
    // Uses the same isolation as the tests, so the time and memory limits must be filled in before
    // this call.
    const qel_module_classes classes = qel_probe_module_classes(settings, isolation);
    qel_check_run run;
    run.plugin_path = settings.plugin_path;
    run.strictness = settings.strictness;
    run.seed = settings.seed;
    // The number is judged only when the probe found usable classes; otherwise the run goes on and
    // the plan is given the probe's result to deal with. With 2 classes, numbered 0 and 1,
    // --module 2 is refused as bad usage.
    if (classes.usable() && !options.all_modules && options.scene.module_index >= classes.count)
        fail_usage("--module " + std::to_string(options.scene.module_index) + ": " + settings.plugin_path + " offers "
                   + std::to_string(classes.count) + " module class(es), numbered 0 to "
                   + std::to_string(classes.count - 1));
    if (options.all_modules)
        for (int m = 0; m < classes.count; ++m)
            run.modules.push_back(m);
    else
        run.modules.push_back(options.scene.module_index);

    std::cout << "qel-host check: " << settings.plugin_path << ", strictness " << settings.strictness << ", "
              << (options.all_modules ? std::to_string(classes.count) + " module class(es)"
                                      : "module " + std::to_string(options.scene.module_index))
              << ", seed " << settings.seed
              << (options.repeat > 1 ? ", each test " + std::to_string(options.repeat) + " times" : "")
              << (options.warnings_fail ? ", warnings fail" : "") << "\n\n";
    // Flushed so that the heading comes before what the tests send to standard error, and so that
    // no forked child starts with a copy of it still in its buffer.
    std::cout.flush();
    if (!qel_test_namespaces_possible())
        std::cerr << "qel-host: check: the tests run without a PID namespace of their own (not allowed here): "
                     "a plug-in can signal qel-host\n";
    qel_check_plan plan;
    plan.modules = run.modules;
    plan.repeat = options.repeat;
    plan.warnings_fail = options.warnings_fail;
    // Refers to `options`, which is declared earlier in this function and so outlives the plan.
    plan.reason_to_skip = [&options](const qel_check_test& test) { return reason_to_skip(test, options); };
    run.results = qel_run_check_plan(qel_check_catalogue(), plan, classes, settings, isolation);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    // The table goes out before the files are written, so the results have been shown even when
    // writing a report then fails.
    qel_write_check_table(std::cout, run, options.verbose);
    std::cout.flush();
    if (!options.json_file.empty())
        qel_write_check_json(options.json_file, run, options.overwrite);
    if (!options.junit_file.empty())
        qel_write_check_junit(options.junit_file, run, options.overwrite);
    // Counts fail verdicts alone: --warnings-fail reaches the exit code through
    // plan.warnings_fail, by way of the results, not through a test here.
    return run.count(qel_check_verdict::fail) > 0 ? qel_exit_failure : qel_exit_ok;
}
