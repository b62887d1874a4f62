#include "scene/child_module.h"

#include "host_failure.h"
#include "loading/plugin_library.h"

namespace {

constexpr char position_input[] = "position";
constexpr const char* texture_inputs[] = {"tex0", "tex1"};

} // namespace

qel_child_module::qel_child_module(const std::string& plugin_path, std::int32_t module_index,
                                   const std::string& label)
{
    auto library = qel_plugin_library::open(plugin_path);
    if (module_index < 0 || module_index >= library->module_count())
        fail_usage(label + ": " + library->path() + " offers " + std::to_string(library->module_count())
                   + " module class(es), numbered 0 to " + std::to_string(library->module_count() - 1));
    session_ = std::make_unique<qel_module_session>(library, module_index);
    session_->require_consistent_specs();
    position_ = static_cast<qel_param_float*>(session_->find_input(position_input, param_float));
}

void qel_child_module::start(const qel_texture& tex0, const qel_texture& tex1)
{
    set_texture(0, tex0);
    set_texture(1, tex1);
    session_->prepare();
}

void qel_child_module::set_texture(int slot, const qel_texture& texture)
{
    session_->set_texture(texture_inputs[slot == 0 ? 0 : 1], texture);
}

void qel_child_module::draw(float position)
{
    if (position_ != nullptr)
        position_->set_value(position, 0);
    if (!session_->render_frame(nullptr))
        ++frames_not_drawn_;
}
