// SPDX-License-Identifier: MIT
// The order in which qel-host drives a module, as the plug-in itself writes it down: creation,
// describe, create_parameters, prepare with the context current, the frames (end_render only
// after a frame the module drew, the position animated over the run), then destroy_module
// before the parameters the host owns are deleted.
#include "host_process.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

TEST(HostDriving, CallsAModuleInTheEnginesOrderAndDeletesItsParametersAfterIt)
{
    scratch_folder scratch;
    host_run_options options(scratch.work());
    const std::filesystem::path log = scratch.path() / "calls.log";
    options.env["QEL_TEST_CALL_LOG"] = log.string();
    const host_run run = run_host({"render", "--plugin", QEL_RECORDER_PLUGIN, "--size", "16x16", "--frames", "4",
                                   "--position", "2:5", "--child", "none", "--out", "f"},
                                  options);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const std::vector<std::string> expected = {
        "get_num_modules",
        "create_new_module 0",
        "describe",
        "create_parameters",
        "prepare, GL current",
        "begin_render position 2, drew",
        "end_render",
        "begin_render position 3, did not draw",
        "begin_render position 4, drew",
        "end_render",
        "begin_render position 5, drew",
        "end_render",
        "destroy_module 0",
        "module destructor",
        "delete parameter position",
        "delete parameter render_out",
    };
    EXPECT_EQ(log_lines(log), expected);
    EXPECT_NE(run.err.find("drew nothing in 1 of 4 frames"), std::string::npos) << run.err;
}

TEST(HostDriving, InfoCreatesAndDestroysWithoutPreparing)
{
    scratch_folder scratch;
    host_run_options options(scratch.work());
    const std::filesystem::path log = scratch.path() / "calls.log";
    options.env["QEL_TEST_CALL_LOG"] = log.string();
    const host_run run = run_host({"info", QEL_RECORDER_PLUGIN}, options);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const std::vector<std::string> expected = {
        "get_num_modules", "create_new_module 0",      "describe",
        "create_parameters", "destroy_module 0",       "module destructor",
        "delete parameter position", "delete parameter render_out",
    };
    EXPECT_EQ(log_lines(log), expected);
}

} // namespace
