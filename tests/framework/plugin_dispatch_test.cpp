// SPDX-License-Identifier: MIT
// Drives a module from the loaded plug-in the way a separately compiled host does: by slot
// position in its dispatch table, with records the host builds and reads at its own offsets.
// No declaration of the module's classes is used here.
#include "gl_test_context.h"
#include "host_side_abi.h"
#include "loaded_plugin.h"
#include "allocation_probe.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace host_abi;

// Extra bytes after the 152-byte descriptor, so that a write past its end lands in memory the test
// owns and can compare.
constexpr std::size_t descriptor_tail = 16;   // bytes past the record the host keeps for itself
// A nonzero pattern, so that a byte the plug-in should have cleared but did not touch cannot pass
// as zero.
constexpr unsigned char host_fill = 0xA5;
constexpr std::int32_t input_count = 5;
constexpr std::int32_t output_count = 1;

// The tunnel's descriptor texts, as the host expects them.
const std::string expected_module_path = "renderers;dorvalen;tunnel";
const std::string expected_summary = "renders a tunnel";
const std::string expected_input_spec =
    "render_in:render,position:float,trans_position:float,tex0:texture,tex1:texture";
const std::string expected_output_spec = "render_out:render";
const std::string expected_component_kind = "render";

// parse_spec knows only these three words and reports any other as an error.
const std::map<std::string, std::int32_t> type_codes_by_word = {
    {"render", type_render}, {"float", type_float}, {"texture", type_texture}};

// A parameter list as the host owns it: one pointer array record.
struct host_param_list {
    // The plug-in uses these raw bytes as a record with a pointer in it, so they need pointer
    // alignment; an unsigned char array alone would not guarantee that.
    alignas(8) unsigned char record[array_size];
    host_param_list() { make_empty_array(record, 0); }
    std::uint32_t count() const { return read<std::uint32_t>(record, array_used); }
    // There is no bounds check: k must be below count(), and the storage pointer is null while the
    // list is empty.
    void* param(std::uint32_t k) const { return static_cast<void**>(read<void*>(record, array_storage))[k]; }
    // The host destroys its parameters through their virtual destructor, then its storage.
    ~host_param_list()
    {
        for (std::uint32_t k = 0; k < count(); ++k) {
            void* p = param(k);
            // This frees the parameter through the plug-in's own code, so the pointer is dead
            // afterwards. The lists are locals of a test body, so this happens before TearDown
            // destroys the module.
            slot<plain_fn>(p, param_slot_deleting_destructor)(p);
        }
        free_plain_array(record, 0);
    }
};

// Entries "name:type" joined by ",", as name -> type code.
std::map<std::string, std::int32_t> parse_spec(const std::string& spec, std::string& error)
{
    // On an error the result is an empty map and `error` is set. On success `error` is not
    // touched, so it must be empty on entry for the caller to tell the two apart.
    std::map<std::string, std::int32_t> entries;
    std::istringstream in(spec);
    std::string entry;
    while (std::getline(in, entry, ',')) {
        // For "tex0:texture" the colon is at 4, which gives the name "tex0" and the word
        // "texture"; another colon from position 5 on rejects the entry.
        const auto colon = entry.find(':');
        if (colon == std::string::npos || entry.find(':', colon + 1) != std::string::npos) {
            error = "entry without exactly one ':': " + entry;
            return {};
        }
        const auto word = type_codes_by_word.find(entry.substr(colon + 1));
        if (word == type_codes_by_word.end()) {
            error = "unknown type word in " + entry;
            return {};
        }
        // emplace keeps an existing key and returns false for it, which is what reveals a repeated
        // name.
        if (!entries.emplace(entry.substr(0, colon), word->second).second) {
            error = "name listed twice: " + entry;
            return {};
        }
    }
    return entries;
}

// Keyed by name like the result of parse_spec, so the two maps compare with == whatever the order
// of creation. A repeated name overwrites its earlier entry, so a duplicate shows only in the
// list's count().
std::map<std::string, std::int32_t> created_params(const host_param_list& list)
{
    std::map<std::string, std::int32_t> params;
    for (std::uint32_t k = 0; k < list.count(); ++k) {
        const void* p = list.param(k);
        params[read_text(p, param_name)] = read<std::int32_t>(p, param_type_code);
    }
    return params;
}

// Copies the first 80 bytes, vptr and padding included, so comparing two snapshots catches a
// change that no named field check covers. Fields a derived class keeps beyond byte 80 are not
// seen.
std::vector<unsigned char> base_bytes(const void* module)
{
    const auto* bytes = static_cast<const unsigned char*>(module);
    return std::vector<unsigned char>(bytes, bytes + module_size);
}

// Runs a test in a fresh working directory: prepare writes its trace file into the cwd.
class scoped_work_directory {
public:
    // If mkdtemp fails, directory_ stays empty and the working directory is unchanged; the test
    // must ask made() before it relies on the new directory.
    scoped_work_directory()
    {
        previous_ = std::filesystem::current_path();
        // mkdtemp replaces the six X characters in place, so the pattern has to be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/qel-dispatch-XXXXXX";
        if (mkdtemp(pattern) != nullptr) {
            directory_ = pattern;
            std::filesystem::current_path(directory_);
        }
    }
    ~scoped_work_directory()
    {
        // Go back first, so that the process is not left standing in a directory that has been
        // removed.
        std::filesystem::current_path(previous_);
        if (!directory_.empty())
            std::filesystem::remove_all(directory_);
    }
    bool made() const { return !directory_.empty(); }

private:
    std::filesystem::path previous_;
    std::filesystem::path directory_;
};

// Gives each test its own module from the plug-in, which is loaded once and shared. A test that
// destroys the module itself must set module_ to null, or TearDown would destroy it again.
class PluginDispatch : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Started before the module is created, so the probe is already running when its storage
        // is obtained.
        allocation_probe::start();
        std::string error;
        plugin_ = load_plugin(error);
        ASSERT_NE(plugin_, nullptr) << "cannot load " << plugin_file() << ": " << error;
        module_ = plugin_->create_new_module(0);
        ASSERT_NE(module_, nullptr) << "create_new_module(0) gave no module";
    }
    void TearDown() override
    {
        // TearDown also runs after a failed SetUp. If the plug-in did not load, module_ is still
        // null, so the null plugin_ is not dereferenced.
        if (module_ != nullptr)
            plugin_->destroy_module(module_, 0);
        allocation_probe::stop();
    }

    void create_parameters(host_param_list& inputs, host_param_list& outputs)
    {
        slot<create_parameters_fn>(module_, slot_create_parameters)(module_, inputs.record, outputs.record);
    }

    const loaded_plugin* plugin_ = nullptr;
    void* module_ = nullptr;
};

TEST_F(PluginDispatch, SetHostValueSlotStoresIntoHostValue)
{
    // The call goes by slot 8 and the result is read at offset 72, so both the order of the table
    // and the layout of the fields have to agree with the host's.
    const auto set_host_value = slot<set_host_value_fn>(module_, slot_set_host_value);
    set_host_value(module_, 7);
    EXPECT_EQ(read<std::int32_t>(module_, module_host_value), 7) << "host_value @72 after set_host_value(7)";
    set_host_value(module_, 9);
    EXPECT_EQ(read<std::int32_t>(module_, module_host_value), 9) << "host_value @72 after set_host_value(9)";
}

TEST_F(PluginDispatch, QuerySlotsGiveTheDefaults)
{
    int host_data = 0;
    EXPECT_FALSE(slot<query_flag_fn>(module_, slot_host_query_flag)(module_, &host_data));

    alignas(8) unsigned char result[array_size];
    // With the space filled beforehand, each zero and null expected below proves a real write by
    // the plug-in. Nothing is freed at the end because the text must hold no storage.
    std::memset(result, host_fill, sizeof result);
    // `result` takes the first argument place and the module the second, unlike the other slots
    // called here.
    const void* returned = slot<query_text_fn>(module_, slot_host_query_text)(result, module_, &host_data);
    EXPECT_EQ(returned, result) << "a text returned by value must be built in the caller's space";
    const array_view t = read_array(result, 0);
    EXPECT_EQ(t.allocated, 0u) << "host_query_text must return an empty text";
    EXPECT_EQ(t.used, 0u);
    EXPECT_EQ(t.storage, nullptr) << "host_query_text must obtain no storage";
    EXPECT_EQ(t.increment, 100);
    EXPECT_EQ(t.spare_value, 0);
    EXPECT_EQ(host_data, 0);
}

// A hook that sat in another operation's slot would show in the base fields: set_host_value
// would store the low half of the host's argument, create_parameters would set ready.
TEST_F(PluginDispatch, HookSlotsDoNothing)
{
    slot<set_host_value_fn>(module_, slot_set_host_value)(module_, 7);
    // Taken after host_value is set to 7; an earlier snapshot would count that store as a change
    // made by the first hook.
    const std::vector<unsigned char> before = base_bytes(module_);
    int host_data = 0;
    for (const int hook : {slot_host_hook_a, slot_host_hook_b, slot_host_hook_c, slot_host_hook_d,
                           slot_host_hook_e, slot_host_hook_f, slot_host_hook_g, slot_host_hook_h,
                           slot_host_hook_i}) {
        // The number in a failure message is the zero-based position in module_slot: 4, for
        // example, is slot_host_hook_c, after hook_a, describe, create_parameters and hook_b.
        slot<hook_fn>(module_, hook)(module_, &host_data);
        EXPECT_EQ(base_bytes(module_), before) << "the hook in slot " << hook << " changed the module";
        EXPECT_EQ(host_data, 0) << "the hook in slot " << hook << " wrote the host's argument";
    }
}

TEST_F(PluginDispatch, DescribeSlotReplacesTheFiveTextsAndNothingElse)
{
    alignas(8) unsigned char descriptor[descriptor_size + descriptor_tail];
    std::memset(descriptor, host_fill, sizeof descriptor);
    make_text(descriptor, descriptor_host_text, "host's own", 50);
    const std::size_t written[] = {descriptor_module_path, descriptor_summary, descriptor_input_spec,
                                   descriptor_output_spec, descriptor_component_kind};
    // The 150 old characters are longer than any expected text (input_spec, the longest, has 78),
    // so a tail left behind by a shorter text would show in the comparisons below.
    for (const std::size_t at : written)
        make_text(descriptor, at, std::string(150, 'o'), 300);
    // Taken once all six texts are in place, so it holds the records exactly as describe receives
    // them.
    const std::vector<unsigned char> before(descriptor, descriptor + sizeof descriptor);

    slot<describe_fn>(module_, slot_describe)(module_, descriptor);

    EXPECT_EQ(read_text(descriptor, descriptor_module_path), expected_module_path);
    EXPECT_EQ(read_text(descriptor, descriptor_summary), expected_summary);
    EXPECT_EQ(read_text(descriptor, descriptor_input_spec), expected_input_spec);
    EXPECT_EQ(read_text(descriptor, descriptor_output_spec), expected_output_spec);
    EXPECT_EQ(read_text(descriptor, descriptor_component_kind), expected_component_kind);
    // Each expected text is shorter than 100 characters, so one block of the default increment
    // holds it; a text rewritten in its old block would still report 300.
    for (const std::size_t at : written)
        EXPECT_EQ(read_array(descriptor, at).allocated, 100u)
            << "the text @" << at << " must have released the old 300-block and started a new one";
    // Compares the half-open range from `from` to `to`. For the host word that is bytes 72 to 79,
    // the word and its padding; for the tail it is bytes 152 to 167.
    const auto unchanged = [&](std::size_t from, std::size_t to) {
        return std::memcmp(descriptor + from, before.data() + from, to - from) == 0;
    };
    EXPECT_TRUE(unchanged(descriptor_host_text, descriptor_host_text + array_size)) << "host text @0 changed";
    EXPECT_TRUE(unchanged(descriptor_host_word, descriptor_input_spec)) << "host word @72 changed";
    EXPECT_TRUE(unchanged(descriptor_size, sizeof descriptor)) << "bytes past the record changed";
    // The byte comparison covers only the record and its pointer. The characters lie in a separate
    // block and need their own check.
    EXPECT_EQ(read_text(descriptor, descriptor_host_text), "host's own");

    free_plain_array(descriptor, descriptor_host_text);
    for (const std::size_t at : written)
        free_plain_array(descriptor, at);
}

TEST_F(PluginDispatch, CreateParametersSlotFillsTheHostsListsAsTheSpecsSay)
{
    alignas(8) unsigned char descriptor[descriptor_size] = {};
    for (const std::size_t at : {descriptor_host_text, descriptor_module_path, descriptor_summary,
                                 descriptor_input_spec, descriptor_output_spec, descriptor_component_kind})
        make_empty_array(descriptor, at);
    // describe assigns to existing texts, so each record had to be a valid empty text, with
    // increment 100, before this call; zeroed bytes alone would leave the increment at 0.
    slot<describe_fn>(module_, slot_describe)(module_, descriptor);
    std::string error;
    const auto inputs_listed = parse_spec(read_text(descriptor, descriptor_input_spec), error);
    ASSERT_TRUE(error.empty()) << "input_spec: " << error;
    const auto outputs_listed = parse_spec(read_text(descriptor, descriptor_output_spec), error);
    ASSERT_TRUE(error.empty()) << "output_spec: " << error;
    // The host text is left out because it was made empty and describe must not touch it, so it
    // owns no block.
    for (const std::size_t at : {descriptor_module_path, descriptor_summary, descriptor_input_spec,
                                 descriptor_output_spec, descriptor_component_kind})
        free_plain_array(descriptor, at);

    host_param_list inputs;
    host_param_list outputs;
    // ready must be false here, so that the 1 read after the call can only come from
    // create_parameters.
    EXPECT_EQ(read<std::uint8_t>(module_, module_ready), 0);
    create_parameters(inputs, outputs);

    EXPECT_EQ(read<std::uint8_t>(module_, module_ready), 1) << "create_parameters must set ready @44";
    // The counts are checked apart from the maps because two parameters with the same name would
    // collapse into one map entry.
    EXPECT_EQ(inputs.count(), std::uint32_t(input_count));
    EXPECT_EQ(outputs.count(), std::uint32_t(output_count));
    EXPECT_EQ(created_params(inputs), inputs_listed) << "input_spec must name the created inputs and their types";
    EXPECT_EQ(created_params(outputs), outputs_listed) << "output_spec must name the created outputs and their types";
}

// A texture value as the host supplies it: valid, holding no GL name (nothing to bind).
struct host_texture {
    alignas(8) unsigned char record[texture_size] = {};
    host_texture() { write<bool>(record, texture_valid, true); }
};

// Returns the first parameter with that name, or null if the list has none.
void* param_named(const host_param_list& list, const std::string& name)
{
    for (std::uint32_t k = 0; k < list.count(); ++k)
        if (read_text(list.param(k), param_name) == name)
            return list.param(k);
    return nullptr;
}

// Takes two steps, because current_values holds a pointer: read the pointer at offset 48, then the
// int32 it points to. The list must contain render_out.
std::int32_t render_out_value(const host_param_list& outputs)
{
    const void* p = param_named(outputs, "render_out");
    return *read<const std::int32_t*>(p, param_current_values);
}

// The defaulted comparison covers all three depths, so a single EXPECT_EQ checks the stacks
// together.
struct stack_depths {
    GLint projection, modelview, texture;
    bool operator==(const stack_depths&) const = default;
};

stack_depths current_stack_depths()
{
    stack_depths d{};
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &d.projection);
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &d.modelview);
    glGetIntegerv(GL_TEXTURE_STACK_DEPTH, &d.texture);
    return d;
}

TEST_F(PluginDispatch, PrepareBeginAndEndRenderSlotsRunTheTunnel)
{
    REQUIRE_GL();
    const scoped_work_directory work;
    ASSERT_TRUE(work.made()) << "cannot make a temporary working directory";
    // begin_render writes its result into a parameter that `outputs` owns and takes its textures
    // from `inputs`, so both lists have to live until the last render call.
    host_param_list inputs;
    host_param_list outputs;
    create_parameters(inputs, outputs);

    EXPECT_TRUE(slot<truth_fn>(module_, slot_prepare)(module_)) << "prepare must return true";
    // The relative name resolves in the temporary directory. The stream is declared after `work`,
    // so it is closed before that directory is removed.
    std::ifstream trace("foobar.txt");
    std::string line;
    EXPECT_TRUE(std::getline(trace, line) && line == "init run") << "prepare must write its trace file";
    EXPECT_EQ(read<std::uint8_t>(module_, module_ready), 1);

    const auto begin_render = slot<truth_fn>(module_, slot_begin_render);
    const auto end_render = slot<plain_fn>(module_, slot_end_render);
    // Later depths are compared with this starting point and not with fixed numbers, since a GL
    // matrix stack already holds one matrix before any push.
    const stack_depths idle = current_stack_depths();

    // Without texture values the frame is skipped: render_out 0, nothing left to undo.
    EXPECT_TRUE(begin_render(module_));
    // begin_render returns true for a skipped frame too, so render_out is what tells a skipped
    // frame from a drawn one.
    EXPECT_EQ(render_out_value(outputs), 0) << "render_out without textures";
    EXPECT_EQ(current_stack_depths(), idle) << "a skipped frame must push no matrix";
    end_render(module_);
    EXPECT_EQ(current_stack_depths(), idle) << "end_render after a skipped frame must pop nothing";

    // With the host's textures in tex0 and tex1 the tube is drawn and the child space is set up.
    host_texture textures[2];
    void* texture_params[2] = {param_named(inputs, "tex0"), param_named(inputs, "tex1")};
    for (int k = 0; k < 2; ++k) {
        ASSERT_NE(texture_params[k], nullptr) << "no tex" << k << " input";
        // The parameter receives the address of the host's record, not a copy, so `textures` must
        // stay alive while the module renders.
        write<void*>(texture_params[k], param_current_values, textures[k].record);
        write<bool>(texture_params[k], param_has_value, true);
    }
    EXPECT_TRUE(begin_render(module_));
    EXPECT_EQ(render_out_value(outputs), 1) << "render_out with both textures valid";
    const stack_depths drawing = current_stack_depths();
    // Exactly one push per stack: from an idle depth of 1, for example, each must read 2.
    EXPECT_EQ(drawing.projection, idle.projection + 1);
    EXPECT_EQ(drawing.modelview, idle.modelview + 1);
    EXPECT_EQ(drawing.texture, idle.texture + 1);
    end_render(module_);
    EXPECT_EQ(current_stack_depths(), idle) << "end_render must pop what begin_render pushed";
    // GL keeps an error until it is asked for, so this one check also covers the earlier calls,
    // including a pop from a stack with nothing to pop.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    // The values are the host's: take them back before the parameters are destroyed.
    for (void* p : texture_params) {
        // `textures` is declared after `inputs` and so is destroyed first; a pointer left here
        // would already dangle when the parameter's destructor runs.
        write<void*>(p, param_current_values, nullptr);
        write<bool>(p, param_has_value, false);
    }
}

TEST_F(PluginDispatch, DeletingDestructorSlotReleasesTheModule)
{
    void* module = module_;
    // The slot call below ends the module's life, so TearDown must not see it any more.
    module_ = nullptr;
    allocation_probe::watch(module);
    slot<plain_fn>(module, slot_deleting_destructor)(module);
    EXPECT_TRUE(allocation_probe::watched_released()) << "slot 18 must destroy and release the module";
}

TEST_F(PluginDispatch, CompleteDestructorSlotDestroysWithoutReleasing)
{
    void* module = module_;
    module_ = nullptr;
    allocation_probe::watch(module);
    slot<plain_fn>(module, slot_complete_destructor)(module);
    // The complete destructor ends the object but keeps its memory. The raw operator delete that
    // follows returns that memory without running the destructor a second time.
    EXPECT_FALSE(allocation_probe::watched_released()) << "slot 17 must leave the storage to the caller";
    ::operator delete(module);
    // Seeing this release shows that the probe does track the address, which gives the false
    // result above its meaning.
    EXPECT_TRUE(allocation_probe::watched_released());
}

} // namespace
