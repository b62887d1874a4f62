// SPDX-License-Identifier: MIT
#include "check/check_schedule.h"

#include "loading/plugin_library.h"

#include <charconv>
#include <map>
#include <utility>

namespace {

// Makes the result of a test that does not run. qel_run_check_plan also calls it with an empty
// reason, just to have a result whose display_name() gives the shown name before the test has run.
qel_check_result skipped(const qel_check_test& test, int module, const std::string& why)
{
    qel_check_result result;
    result.name = test.name;
    result.group = test.group();
    result.module = test.per_module ? module : -1;
    result.verdict = qel_check_verdict::skipped;
    result.message = why;
    return result;
}

// A test run `repeat` times, the seed one higher each time: its first failure, named by its
// repetition and seed, or the last result.
qel_check_result run_repeatedly(const qel_check_test& test, const qel_check_settings& settings, std::int32_t module,
                                const qel_isolation& isolation, int repeat)
{
    qel_check_result result;
    double seconds = 0.0;
    for (int r = 0; r < repeat; ++r) {
        // Each run has its own copy of the settings with the seed moved on: seed 7 and repeat 3
        // give 7, 8 and 9. A failure in the second run reads "repetition 2 of 3 (--seed 8)", so
        // that run can be asked for by its seed.
        qel_check_settings these = settings;
        these.seed = settings.seed + std::uint64_t(r);
        result = qel_run_isolated(test, these, module, isolation);
        seconds += result.seconds;
        if (repeat > 1 && result.verdict == qel_check_verdict::fail) {
            result.message = "repetition " + std::to_string(r + 1) + " of " + std::to_string(repeat) + " (--seed "
                + std::to_string(these.seed) + "): " + result.message;
            break;
        }
    }
    if (repeat > 1 && result.verdict != qel_check_verdict::fail)
        result.details.push_back("run " + std::to_string(repeat) + " times, seeds " + std::to_string(settings.seed)
                                 + " to " + std::to_string(settings.seed + std::uint64_t(repeat - 1)));
    // The time of all the runs made, a failing one included, replaces that of the last run.
    result.seconds = seconds;
    return result;
}

} // namespace

qel_module_classes qel_probe_module_classes(const qel_check_settings& settings, const qel_isolation& isolation)
{
    // The count travels as the text of pass(), since memory the child changes is not seen by this
    // process; that message must hold the number and nothing else.
    const qel_check_test probe{"probe.open", "", 1, false, [](qel_check_context& context) {
                                   context.step("opening the plug-in");
                                   auto library = qel_plugin_library::open(context.plugin_path());
                                   context.pass(std::to_string(library->module_count()));
                               }};
    const qel_check_result result = qel_run_isolated(probe, settings, 0, isolation);
    qel_module_classes classes;
    // Looks at reported, not verdict, so that a fault after the report does not discard the count.
    // Any report but a pass, a warning included, leaves the count at 0.
    if (result.reported != qel_check_verdict::pass) {
        classes.why_unusable = result.message;
        return classes;
    }
    const std::string& text = result.reported_message;
    int count = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
    // The whole text must be one number that is not negative: empty text gives an error, "3
    // modules" stops before the end, and "-1" is below zero, so each of these is refused.
    if (error != std::errc() || end != text.data() + text.size() || count < 0) {
        classes.why_unusable = "the module count could not be read from the probe's report \"" + text + "\"";
        return classes;
    }
    classes.count = count;
    return classes;
}

std::vector<qel_check_result> qel_run_check_plan(const std::vector<qel_check_test>& catalogue, const qel_check_plan& plan,
                                                 const qel_module_classes& classes, const qel_check_settings& settings,
                                                 qel_isolation isolation)
{
    std::vector<qel_check_result> results;
    // Tests that failed, or were skipped for a failure, by name and module, with the test that
    // failed: what needs them is skipped, its result being a repetition of that failure. The
    // failed test names what it hid.
    using test_key = std::pair<std::string, int>;
    // The value is the test at the root, not the nearest one: if a fails, b needs a and c needs b,
    // then b and c are both skipped for a, and hid lists both under a. The module is part of the
    // key, so a failure on module 0 leaves module 1 to run.
    std::map<test_key, std::string> blocked;
    std::map<test_key, std::size_t> failed_at;
    std::map<test_key, std::vector<std::string>> hid;
    // A test must stand after the one it needs in the catalogue, or the failure is not yet in
    // blocked when it is looked up.
    for (const qel_check_test& test : catalogue) {
        const std::vector<int> modules = test.per_module ? plan.modules : std::vector<int>{-1};
        for (const int module : modules) {
            const std::string shown_name = skipped(test, module, "").display_name(plan.modules.size() > 1);
            // The first reason found is the one given: the plan's own, then a plug-in that cannot
            // be opened, then a failed need.
            std::string why = plan.reason_to_skip ? plan.reason_to_skip(test) : std::string();
            if (why.empty() && test.per_module && !classes.usable())
                why = "the plug-in cannot be opened: " + classes.why_unusable;
            if (why.empty() && test.needs != nullptr && blocked.count({test.needs, module}) != 0)
                why = "needs " + blocked[{test.needs, module}] + ", which failed";
            if (!why.empty()) {
                // Done whichever reason was given, so the chain also passes through a test that
                // the plan left out. A test skipped without a failed need blocks nothing.
                if (test.needs != nullptr && blocked.count({test.needs, module}) != 0) {
                    const std::string root = blocked[{test.needs, module}];
                    blocked[{test.name, module}] = root;
                    hid[{root, module}].push_back(shown_name);
                }
                results.push_back(skipped(test, module, why));
                continue;
            }
            isolation.output_label = "check: " + shown_name;
            // The -1 marks a library test in the keys and results; the run itself is given module
            // 0.
            results.push_back(run_repeatedly(test, settings, module < 0 ? 0 : module, isolation, plan.repeat));
            if (results.back().verdict == qel_check_verdict::fail) {
                blocked[{test.name, module}] = test.name;
                // An index, because references would not survive the vector's growth. Each root in
                // hid was entered here under the same module, so at() below finds it.
                failed_at[{test.name, module}] = results.size() - 1;
            }
        }
    }
    for (const auto& [key, names] : hid) {
        qel_check_result& failed = results[failed_at.at(key)];
        std::string list;
        for (const std::string& name : names)
            list += (list.empty() ? "" : ", ") + name;
        failed.details.push_back("this failure hid " + std::to_string(names.size()) + " later test"
                                 + (names.size() == 1 ? "" : "s") + ", skipped because they need it: " + list);
    }
    // Comes after the loop, so a warning made a failure does not skip the tests that need the one
    // that warned.
    if (plan.warnings_fail)
        for (qel_check_result& result : results)
            if (result.verdict == qel_check_verdict::warn) {
                result.verdict = qel_check_verdict::fail;
                result.message = "a warning, failed by --warnings-fail: " + result.message;
            }
    return results;
}
