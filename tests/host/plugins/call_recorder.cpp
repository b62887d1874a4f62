// SPDX-License-Identifier: MIT
// A plug-in that writes down how a host drives it, one line per call, to the file named by
// QEL_TEST_CALL_LOG: the entry points, the module operations (prepare notes whether a GL context
// is current), the position each frame receives, and the deletion of each of its parameters,
// seen through this library's own operator new and delete, which the parameters' deleting
// destructors (compiled into this library) call whoever deletes them.
//
// It draws on the first frame, not on the second, and again from the third on, so a host that
// pairs end_render with drawn frames shows it in the log.
#include "qel_module.h"
#include "qel_module_descriptor.h"
#include "qel_param.h"
#include "qel_plugin.h"

#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

namespace {

void log_line(const std::string& line)
{
    const char* path = std::getenv("QEL_TEST_CALL_LOG");
    if (path == nullptr)
        return;
    if (std::FILE* file = std::fopen(path, "a")) {
        std::fprintf(file, "%s\n", line.c_str());
        std::fclose(file);
    }
}

// The parameters created, by address, until they are deleted. A fixed table, since it is
// consulted from operator delete and must obtain and release nothing itself.
struct live_parameter {
    void* address;
    const char* name;
};
live_parameter live_parameters[4] = {};

void note_creation(void* address, const char* name)
{
    for (auto& entry : live_parameters)
        if (entry.address == nullptr) {
            entry = {address, name};
            return;
        }
}

void note_deletion(void* pointer)
{
    if (pointer == nullptr)
        return;
    for (auto& entry : live_parameters)
        if (entry.address == pointer) {
            log_line(std::string("delete parameter ") + entry.name);
            entry = {};
            return;
        }
}

class qel_module_test_recorder : public qel_module {
public:
    qel_param_float* position = nullptr;
    qel_param_render* render_out = nullptr;
    int frame = 0;

    ~qel_module_test_recorder() override { log_line("module destructor"); }

    void describe(qel_module_descriptor& descriptor) override
    {
        log_line("describe");
        descriptor.module_path = "tests;recorder";
        descriptor.summary = "writes down how it is driven";
        descriptor.input_spec = "position:float";
        descriptor.output_spec = "render_out:render";
        descriptor.component_kind = "render";
    }

    void create_parameters(qel_param_list& inputs, qel_param_list& outputs) override
    {
        log_line("create_parameters");
        position = inputs.create<qel_param_float>("position");
        position->set_value(0.0f, 0);
        render_out = outputs.create<qel_param_render>("render_out");
        render_out->set_value(0, 0);
        note_creation(position, "position");
        note_creation(render_out, "render_out");
    }

    bool prepare() override
    {
        log_line(glGetString(GL_VERSION) != nullptr ? "prepare, GL current" : "prepare, no GL");
        return true;
    }

    bool begin_render() override
    {
        const bool draws = frame != 1;
        char line[96];
        std::snprintf(line, sizeof line, "begin_render position %g, %s", double(*position->value_at(0)),
                      draws ? "drew" : "did not draw");
        log_line(line);
        render_out->set_value(draws ? 1 : 0, 0);
        ++frame;
        return true;
    }

    void end_render() override { log_line("end_render"); }
};

} // namespace

// This library's own allocation pair, so that what it obtains it also releases the same way
// (a sanitizer holds the two ends of every block to one pair).
void* operator new(std::size_t bytes)
{
    if (void* block = std::malloc(bytes == 0 ? 1 : bytes))
        return block;
    throw std::bad_alloc();
}

void operator delete(void* pointer) noexcept
{
    note_deletion(pointer);
    std::free(pointer);
}

void operator delete(void* pointer, std::size_t) noexcept
{
    note_deletion(pointer);
    std::free(pointer);
}

std::int32_t get_num_modules()
{
    log_line("get_num_modules");
    return 1;
}

qel_module* create_new_module(std::int32_t index)
{
    log_line("create_new_module " + std::to_string(index));
    return index == 0 ? new qel_module_test_recorder() : nullptr;
}

void destroy_module(qel_module* module, std::int32_t index)
{
    log_line("destroy_module " + std::to_string(index));
    if (module != nullptr && index == 0)
        delete module;
}
