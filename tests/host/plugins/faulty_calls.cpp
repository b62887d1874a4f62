// SPDX-License-Identifier: MIT
// A plug-in that misbehaves in the one call named by QEL_TEST_FAULT, "CALL:WHAT": CALL is
// get_num_modules, create_new_module, describe, create_parameters, prepare, begin_render,
// end_render or destroy_module, or static_init and static_exit (the library's static
// initialisers and destructors) or destructor (the module's); WHAT is throw_int (throws 7),
// throw_error (a std::runtime_error "broken on purpose"), bad_alloc, exit0 (calls exit(0)),
// _exit0 (calls _exit(0)), segv (a write into the unmapped first page, with the default action
// for SIGSEGV), abort, hang (never returns), hang_deaf (ignores SIGINT, SIGTERM and SIGHUP, then
// hangs), stall (returns once the test removes the mark file), chdir_root (moves the process to
// "/" and returns), fork (forks a process that waits for ever, whose number it writes into the
// mark file), print (prints "printed by the plug-in" on standard output) or allocate (asks
// operator new for 4 GiB, which it does not touch). Without the variable it is a sound module
// that draws nothing and says it drew. When it reaches its fault it first creates the file
// named by QEL_TEST_FAULT_MARK, so that a test knows it got there. QEL_TEST_FAULT_SKIP=N lets
// the call pass N times before the fault.
#include "qel_module.h"
#include "qel_module_descriptor.h"
#include "qel_param.h"
#include "qel_plugin.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <thread>

namespace {

// Where the segv fault writes: in the first page, which is never mapped (and not null, which a
// sanitizer's check would report first). Not a constant, so that the compiler keeps the write.
volatile std::uintptr_t unmapped_address = 64;

void fault_point(const char* call)
{
    const char* fault = std::getenv("QEL_TEST_FAULT");
    const std::size_t length = std::strlen(call);
    if (fault == nullptr || std::strncmp(fault, call, length) != 0 || fault[length] != ':')
        return;
    static std::atomic<long> passed{0};
    if (const char* skip = std::getenv("QEL_TEST_FAULT_SKIP"); skip != nullptr && passed++ < std::atol(skip))
        return;
    const char* mark = std::getenv("QEL_TEST_FAULT_MARK");
    const char* what = fault + length + 1;
    if (std::strcmp(what, "fork") == 0) {
        const pid_t child = ::fork();
        if (child == 0)
            for (;;)
                ::pause();
        if (mark != nullptr)
            if (std::FILE* file = std::fopen(mark, "w")) {
                std::fprintf(file, "%d\n", int(child));
                std::fclose(file);
            }
        return;
    }
    if (mark != nullptr)
        if (std::FILE* file = std::fopen(mark, "w"))
            std::fclose(file);
    if (std::strcmp(what, "throw_int") == 0)
        throw 7;
    if (std::strcmp(what, "throw_error") == 0)
        throw std::runtime_error("broken on purpose");
    if (std::strcmp(what, "bad_alloc") == 0)
        throw std::bad_alloc();
    if (std::strcmp(what, "exit0") == 0)
        std::exit(0);
    if (std::strcmp(what, "_exit0") == 0)
        ::_exit(0);
    if (std::strcmp(what, "segv") == 0) {
        // The default action, not a sanitizer's report: the process dies by the signal.
        std::signal(SIGSEGV, SIG_DFL);
        *reinterpret_cast<volatile int*>(unmapped_address) = 1;
    }
    if (std::strcmp(what, "abort") == 0)
        std::abort();
    if (std::strcmp(what, "print") == 0)
        std::printf("printed by the plug-in\n");
    if (std::strcmp(what, "allocate") == 0) {
        void* volatile held = ::operator new(std::size_t(4) << 30);
        ::operator delete(held);
    }
    if (std::strcmp(what, "hang_deaf") == 0) {
        for (const int signal : {SIGINT, SIGTERM, SIGHUP})
            std::signal(signal, SIG_IGN);
        what = "hang";
    }
    if (std::strcmp(what, "hang") == 0)
        for (;;)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (std::strcmp(what, "stall") == 0)
        while (mark != nullptr && ::access(mark, F_OK) == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (std::strcmp(what, "chdir_root") == 0 && ::chdir("/") != 0)
        throw std::runtime_error("chdir failed");
}

class qel_module_test_faulty : public qel_module {
public:
    ~qel_module_test_faulty() override { fault_point("destructor"); }

    qel_param_float* position = nullptr;
    qel_param_render* render_out = nullptr;

    void describe(qel_module_descriptor& descriptor) override
    {
        fault_point("describe");
        descriptor.module_path = "tests;faulty";
        descriptor.summary = "misbehaves in the call it is told to";
        descriptor.input_spec = "position:float";
        descriptor.output_spec = "render_out:render";
        descriptor.component_kind = "render";
    }

    void create_parameters(qel_param_list& inputs, qel_param_list& outputs) override
    {
        fault_point("create_parameters");
        position = inputs.create<qel_param_float>("position");
        position->set_value(0.0f, 0);
        render_out = outputs.create<qel_param_render>("render_out");
        render_out->set_value(0, 0);
    }

    bool prepare() override
    {
        fault_point("prepare");
        return true;
    }

    bool begin_render() override
    {
        fault_point("begin_render");
        render_out->set_value(1, 0);
        return true;
    }

    void end_render() override { fault_point("end_render"); }
};

// Made when the library is loaded, taken down when it is unloaded.
[[maybe_unused]] const bool static_init_fault = (fault_point("static_init"), true);
struct static_exit_fault {
    ~static_exit_fault() { fault_point("static_exit"); }
} static_exit;

} // namespace

std::int32_t get_num_modules()
{
    fault_point("get_num_modules");
    return 1;
}

qel_module* create_new_module(std::int32_t index)
{
    fault_point("create_new_module");
    return index == 0 ? new qel_module_test_faulty() : nullptr;
}

void destroy_module(qel_module* module, std::int32_t index)
{
    fault_point("destroy_module");
    if (index == 0)
        delete module;
}
