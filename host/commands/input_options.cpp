#include "commands/input_options.h"

#include "host_failure.h"
#include "loading/param_spec.h"

namespace {

constexpr char position_input[] = "position";
constexpr char trans_position_input[] = "trans_position";
// int inputs are 32 bits wide in the module.
constexpr long long lowest_int = -2147483648LL;
constexpr long long highest_int = 2147483647LL;

qel_module_param_abs* input_named(qel_module_session& session, const std::string& name)
{
    qel_param_list& inputs = session.inputs();
    for (std::uint32_t i = 0; i < inputs.params.used_count(); ++i)
        if (qel_to_string(inputs.params[i]->name) == name)
            return inputs.params[i];
    return nullptr;
}

void set_texture_file(std::string& file, std::string& label, const std::string& option, std::string value)
{
    if (value.empty())
        fail_usage(option + ": the file name is empty");
    file = std::move(value);
    label = option;
}

} // namespace

std::string qel_input_list(qel_module_session& session)
{
    qel_param_list& inputs = session.inputs();
    std::string list;
    for (std::uint32_t i = 0; i < inputs.params.used_count(); ++i) {
        const qel_module_param_abs* param = inputs.params[i];
        list += (i ? ", " : "") + qel_printable(qel_to_string(param->name)) + " ("
                + qel_type_word(param->type_code).value_or("type " + std::to_string(param->type_code)) + ")";
    }
    return list.empty() ? "none" : list;
}

bool qel_input_options::take(qel_command_line& line, const std::string& name, qel_scene_settings& scene)
{
    if (name == "--trans-position") {
        scene.trans_position = qel_parse_float(name, line.take_value());
        scene.trans_position_required = true;
        scene.trans_position_label = name;
        return true;
    }
    if (name == "--tex0" || name == "--tex1") {
        const bool base = name == "--tex0";
        set_texture_file(base ? scene.tex0_file : scene.tex1_file, base ? scene.tex0_label : scene.tex1_label, name,
                         line.take_value());
        return true;
    }
    if (name != "--set")
        return false;
    const std::string text = line.take_value();
    const std::string label = "--set " + text;
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0)
        fail_usage(label + ": the form is NAME=VALUE, NAME=FROM:TO or NAME=FILE.png (see qel-host " + command
                   + " --help)");
    const std::string input = text.substr(0, equals);
    const std::string value = text.substr(equals + 1);
    if (input == position_input) {
        if (positions == nullptr)
            fail_usage(label + ": " + command + " moves position itself");
        *positions = qel_read_float_range(label, value);
        scene.position_required = true;
        scene.position_label = label;
        return true;
    }
    if (input == trans_position_input && (!trans_position_ranges || value.find(':') == std::string::npos)) {
        const qel_float_range range = qel_read_float_range(label, value);
        if (range.from != range.to)
            fail_usage(label + ": " + command + "'s keys move trans_position; give one value");
        scene.trans_position = range.from;
        scene.trans_position_required = true;
        scene.trans_position_label = label;
        return true;
    }
    if (input == "tex0" || input == "tex1") {
        const bool base = input == "tex0";
        set_texture_file(base ? scene.tex0_file : scene.tex1_file, base ? scene.tex0_label : scene.tex1_label, label,
                         value);
        return true;
    }
    settings.push_back({label, input, value});
    return true;
}

std::vector<qel_input_value> qel_input_options::resolve(qel_module_session& session) const
{
    std::vector<qel_input_value> values;
    for (const raw_setting& setting : settings) {
        qel_module_param_abs* param = input_named(session, setting.name);
        if (param == nullptr)
            fail_usage(setting.label + ": " + session.label() + " has no input named " + qel_printable(setting.name)
                       + "; its inputs are " + qel_input_list(session));
        qel_input_value value;
        value.name = setting.name;
        value.label = setting.label;
        value.type_code = param->type_code;
        switch (param->type_code) {
        case param_float: {
            const qel_float_range range = qel_read_float_range(setting.label, setting.value);
            value.from = range.from;
            value.to = range.to;
            break;
        }
        case param_int: {
            const qel_integer_range range =
                qel_read_integer_range(setting.label, setting.value, lowest_int, highest_int);
            value.from = double(range.from);
            value.to = double(range.to);
            break;
        }
        case param_texture:
            if (setting.value.empty())
                fail_usage(setting.label + ": the file name is empty");
            value.file = setting.value;
            break;
        default:
            fail_usage(setting.label + ": " + setting.name + " is a "
                       + qel_type_word(param->type_code).value_or("type " + std::to_string(param->type_code))
                       + " input; --set takes float, int and texture inputs");
        }
        values.push_back(std::move(value));
    }
    return values;
}
