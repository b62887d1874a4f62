// SPDX-License-Identifier: MIT
#include "loading/module_session.h"

#include "engine_conventions.h"
#include "loading/param_lists.h"
#include "loading/param_spec.h"
#include "loading/param_visit.h"
#include "loading/plugin_call.h"
#include "loading/text_string.h"
#include "qel_failure.h"

#include <optional>

namespace {

// The parameter of that name, and of that type code unless `type_code` is none.
qel_module_param_abs* find_in(qel_param_list& list, std::string_view name, std::optional<std::int32_t> type_code)
{
    // The first match in list order wins, so a second parameter with the same name and type is not
    // found. The code is compared before the name, which spares a string conversion for parameters
    // of another type. The typed find_input and find_output templates cast the result on the
    // strength of this code comparison.
    for (std::uint32_t i = 0; i < list.params.used_count(); ++i) {
        qel_module_param_abs* param = list.params[i];
        if ((!type_code || param->type_code == *type_code) && qel_to_string(param->name) == name)
            return param;
    }
    return nullptr;
}

} // namespace

// The initialisers run in the order the members are declared: library_ takes over the argument
// first, so label_ must read the path from library_, as the parameter has been moved from by then.
qel_module_session::qel_module_session(std::shared_ptr<qel_plugin_library> library, std::int32_t index)
    : library_(std::move(library)), index_(index), label_(library_->path() + ": module " + std::to_string(index_))
{
    // With three module classes, indexes 0 to 2 pass, while -1 and 3 are refused before any module
    // exists, so there is nothing to tear down.
    if (index_ < 0 || index_ >= library_->module_count())
        qel_fail(qel_failure_kind::bad_request,
                 library_->path() + " offers " + std::to_string(library_->module_count())
                     + " module class(es), numbered 0 to " + std::to_string(library_->module_count() - 1));
    module_ = qel_call_plugin("create_new_module", label_, [this] { return library_->create_module(index_); });
    if (module_ == nullptr)
        qel_fail(qel_failure_kind::plugin, label() + ": create_new_module(" + std::to_string(index_) + ") returned no module");
    // A constructor that throws never reaches the destructor, so a fault in describe or
    // create_parameters has to release the module and the parameters already listed here.
    try {
        qel_call_plugin("describe", label_, [this] { module_->describe(descriptor_); });
        qel_call_plugin("create_parameters", label_, [this] { module_->create_parameters(inputs_, outputs_); });
    } catch (...) {
        try {
            tear_down();
        } catch (...) {
            // The first fault is the news; destroy_module failing after it adds nothing.
        }
        throw;
    }
    // The render output tells whether the module drew; a module may call it anything, so the
    // conventional name is preferred and otherwise the first render output stands in.
    render_out_ = find_output<qel_param_render>(qel_render_output);
    // Both lambdas must return the same type, hence the spelled-out return type on the generic
    // one, which answers null for every parameter that is not a render.
    const auto as_render = qel_param_overloads{[](qel_param_render& render) { return &render; },
                                               [](auto&) -> qel_param_render* { return nullptr; }};
    // The null test ends the loop at the first render found: for outputs texture, render A, render
    // B it settles on A. It also skips the loop when the conventional name was found.
    for (std::uint32_t i = 0; render_out_ == nullptr && i < outputs_.params.used_count(); ++i)
        render_out_ = qel_visit_param(*outputs_.params[i], as_render);
}

qel_module_session::~qel_module_session()
{
    try {
        tear_down();
    } catch (...) {
        // A destructor cannot fail: a destroy_module that throws is not allowed to end the
        // process (it would abort it), and the module is gone as far as the host can tell.
    }
}

void qel_module_session::tear_down()
{
    // Both pointers are cleared before the plug-in is called, so neither is left pointing at
    // something destroyed, even when destroy_module throws. render_out_ points into outputs_,
    // whose parameters go below.
    qel_module* module = module_;
    module_ = nullptr;
    render_out_ = nullptr;
    // The parameters go whatever destroy_module did: they are the session's.
    struct parameters_deleted {
        // As a local's destructor, this runs when tear_down() is left, by return or by exception,
        // so the parameters still exist while destroy_module runs.
        qel_module_session& session;
        ~parameters_deleted()
        {
            qel_delete_params(session.inputs_);
            qel_delete_params(session.outputs_);
        }
    } deleted{*this};
    if (module != nullptr)
        qel_call_plugin("destroy_module", label_, [this, module] { library_->destroy_module(module, index_); });
}

std::vector<std::string> qel_module_session::spec_problems()
{
    std::vector<std::string> found;
    const auto specs = qel_parse_specs(descriptor_, found);
    // A malformed text is reported as such; comparing what could be parsed would only repeat it.
    if (found.empty())
        qel_check_specs(specs, inputs_, outputs_, found);
    for (auto& problem : found)
        problem = label() + ": " + problem;
    return found;
}

void qel_module_session::require_consistent_specs()
{
    const auto problems = spec_problems();
    if (problems.empty())
        return;
    std::string message = problems.front();
    for (std::size_t i = 1; i < problems.size(); ++i)
        message += "\n" + problems[i];
    qel_fail(qel_failure_kind::plugin, message);
}

qel_module_param_abs* qel_module_session::find_input(const std::string& name, std::int32_t type_code)
{
    return find_in(inputs_, name, type_code);
}

qel_module_param_abs* qel_module_session::find_input(std::string_view name)
{
    return find_in(inputs_, name, std::nullopt);
}

qel_module_param_abs* qel_module_session::find_output(const std::string& name, std::int32_t type_code)
{
    return find_in(outputs_, name, type_code);
}

bool qel_module_session::set_float(const std::string& name, float value)
{
    auto* param = find_input<qel_param_float>(name);
    if (param == nullptr)
        return false;
    param->set_value(value, 0);
    return true;
}

bool qel_module_session::set_texture(const std::string& name, const qel_texture& texture)
{
    auto* param = find_input<qel_param_texture>(name);
    if (param == nullptr)
        return false;
    param->set_value(texture, 0);
    return true;
}

bool qel_module_session::prepare()
{
    if (prepared_)
        qel_fail(qel_failure_kind::plugin, label() + ": prepare is called once only");
    // Set before the call, so a prepare that throws or returns false still counts as the one
    // allowed. render_frame() checks only this flag, not what prepare returned.
    prepared_ = true;
    return qel_call_plugin("prepare", label_, [this] { return module_->prepare(); });
}

bool qel_module_session::drew(qel_param_render* render_out)
{
    if (render_out == nullptr)
        return true;
    // No current value counts as not drawn, as does 0; a value of 1 or -1 counts as drawn.
    const int* value = render_out->current_value();
    return value != nullptr && *value != 0;
}

bool qel_module_session::render_frame(const std::function<void()>& children)
{
    if (!prepared_)
        qel_fail(qel_failure_kind::plugin, label() + ": a frame was asked for before prepare");
    if (observer_ != nullptr)
        observer_->before_begin_render();
    qel_call_plugin("begin_render", label_, [this] { module_->begin_render(); });
    // The verdict is taken once, before the observer and the children run, so a change they make
    // to the render output does not alter whether end_render is called.
    const bool did_draw = drew(render_out_);
    if (observer_ != nullptr)
        observer_->after_begin_render(did_draw, render_out_);
    if (did_draw) {
        // Calling an empty std::function would throw, so a frame without children goes straight on
        // to end_render.
        if (children)
            children();
        qel_call_plugin("end_render", label_, [this] { module_->end_render(); });
        if (observer_ != nullptr)
            observer_->after_end_render();
    }
    return did_draw;
}

const std::string& qel_module_session::label() const
{
    return label_;
}

std::unique_ptr<qel_module_session> qel_open_module_session(const std::string& plugin_path, std::int32_t index,
                                                            const std::string& label)
{
    // Opened outside the try block, so a failure to open the library leaves with its own message,
    // without the label.
    auto library = qel_plugin_library::open(plugin_path);
    try {
        return std::make_unique<qel_module_session>(std::move(library), index);
    } catch (const qel_failure& failure) {
        // The bare throw passes the original exception on unchanged; only a bad_request with a
        // label to add is raised anew.
        if (failure.kind() != qel_failure_kind::bad_request || label.empty())
            throw;
        qel_fail(qel_failure_kind::bad_request, label + ": " + failure.what());
    }
}
