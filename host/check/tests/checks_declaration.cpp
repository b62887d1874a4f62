// SPDX-License-Identifier: MIT
// declaration: what a module says of itself before it draws: the descriptor's texts, the
// spec texts and the parameters they describe, the parameters' types and first values, and
// the ready flag.
#include "check/tests/check_catalogue.h"
#include "check/tests/module_driver.h"

#include "loading/param_spec.h"
#include "loading/text_string.h"
#include "loading/param_visit.h"

#include <cmath>
#include <set>

namespace {

// A host keeps the reserved fields of the descriptor; describe must leave them as they are.
constexpr char reserved_text_mark[] = "host's own";
// Put into the descriptor before describe and compared after it, together with the text mark, so a
// describe that overwrites either field shows.
constexpr std::int32_t reserved_word_mark = 0x5eed;

// The first character of `text` that has no place in a one-line text, or none.
std::string bad_character(const std::string& text)
{
    // The bytes are taken as unsigned: with a signed char, every byte of a UTF-8 sequence (0x80
    // and up) would be negative and count as below 0x20. Tab and line breaks do count as bad here,
    // since the text must be one line.
    for (const unsigned char c : text)
        if (c < 0x20 || c == 0x7f)
            return qel_printable(std::string(1, char(c)));
    return "";
}

// Calls create, describe and destroy itself instead of opening a session, because the reserved
// fields must be filled before describe sees the descriptor. Problems are gathered first and
// judged together at the end, so one run shows them all.
void check_descriptor_texts(qel_check_context& context)
{
    auto library = qel_check_open(context);
    context.step("create_new_module(" + std::to_string(context.module_index()) + ")");
    qel_module* module = library->create_module(context.module_index());
    // The module is used right after this test, so the code relies on fail not returning. The same
    // holds for each fail below that has no return after it.
    if (module == nullptr)
        context.fail("create_new_module(" + std::to_string(context.module_index()) + ") returned no module");
    qel_module_descriptor descriptor;
    descriptor.host_reserved_text = reserved_text_mark;
    descriptor.host_reserved_word = reserved_word_mark;
    context.step("describe");
    module->describe(descriptor);
    context.step("destroy_module");
    library->destroy_module(module, context.module_index());

    std::vector<std::string> problems;
    // Pairs each text with the name it is reported under. The reserved text is not among them, as
    // it is compared with its mark further down.
    const std::pair<const char*, const qel_text*> texts[] = {
        {"module_path", &descriptor.module_path}, {"summary", &descriptor.summary},
        {"input_spec", &descriptor.input_spec},   {"output_spec", &descriptor.output_spec},
        {"component_kind", &descriptor.component_kind},
    };
    for (const auto& [name, text] : texts) {
        const std::string value = qel_to_string(*text);
        // Every text goes into the details, good or bad, so the values can be read beside whatever
        // problem is reported.
        context.detail(std::string(name) + ": " + qel_printable(value));
        const std::string bad = bad_character(value);
        if (!bad.empty())
            problems.push_back(std::string(name) + " holds the control character " + bad);
    }
    const std::string path = qel_to_string(descriptor.module_path);
    // The empty path is handled first because front() and back() are undefined on an empty string.
    // After that, ";a", "a;" and "a;;b" are each refused for an empty name, while "a;b" is
    // accepted.
    if (path.empty())
        problems.push_back("module_path is empty; it places the module in the host's tree (names joined by ';')");
    else if (path.front() == ';' || path.back() == ';' || path.find(";;") != std::string::npos)
        problems.push_back("module_path \"" + qel_printable(path) + "\" has an empty name between its ';'");
    if (qel_to_string(descriptor.summary).empty())
        problems.push_back("summary is empty; it is the one line people read about the module");
    if (qel_to_string(descriptor.component_kind).empty())
        problems.push_back("component_kind is empty");
    if (qel_to_string(descriptor.host_reserved_text) != reserved_text_mark || descriptor.host_reserved_word != reserved_word_mark)
        problems.push_back("describe changed the descriptor's reserved fields, which are the host's");
    if (!problems.empty()) {
        // The first problem becomes the failure's message, so the details start at the second.
        // They have to be added before fail, which ends the check.
        for (std::size_t i = 1; i < problems.size(); ++i)
            context.detail(problems[i]);
        context.fail(problems.front());
    }
    context.pass("module_path \"" + qel_printable(path) + "\", summary \""
                 + qel_printable(qel_to_string(descriptor.summary)) + "\"");
}

void check_spec_texts_parse(qel_check_context& context)
{
    auto library = qel_check_open(context);
    auto session = qel_check_module(context, library);
    std::vector<std::string> problems;
    // The parser adds what it cannot read to the list it is handed, so an empty list afterwards is
    // what counts as parsed.
    const auto specs = qel_parse_specs(session->descriptor(), problems);
    if (!problems.empty()) {
        for (std::size_t i = 1; i < problems.size(); ++i)
            context.detail(problems[i]);
        context.fail(problems.front());
    }
    context.pass(std::to_string(specs.inputs.size()) + " input and " + std::to_string(specs.outputs.size()) + " output entries");
}

// Compares the parsed spec texts with the parameters the session really holds. Specs that do not
// parse end in a warning here, so that one fault is not reported as two failures.
void check_specs_match_parameters(qel_check_context& context)
{
    auto library = qel_check_open(context);
    auto session = qel_check_module(context, library);
    std::vector<std::string> parse_problems;
    const auto specs = qel_parse_specs(session->descriptor(), parse_problems);
    if (!parse_problems.empty()) {
        // That fault is declaration.spec_texts_parse's to report; here there is nothing to compare.
        context.warn("not compared: the spec texts do not parse (see declaration.spec_texts_parse)");
        context.done();
        return;
    }
    std::vector<std::string> problems;
    qel_check_specs(specs, session->inputs(), session->outputs(), problems);
    if (!problems.empty()) {
        for (std::size_t i = 1; i < problems.size(); ++i)
            context.detail(problems[i]);
        // The message counts the problems it leaves out: with three found, it shows the first and
        // adds "(and 2 more)".
        context.fail(problems.front() + (problems.size() > 1 ? " (and " + std::to_string(problems.size() - 1) + " more)" : ""));
    }
    context.pass("input_spec and output_spec name every parameter created, with its type, and nothing else");
}

// Gives a parameter's first value as text for the details, whatever its type, with "no value"
// where there is none.
std::string first_value_text(qel_module_param_abs* param)
{
    const auto whole = [](const int* value) { return value == nullptr ? std::string("no value") : std::to_string(*value); };
    // Overload resolution picks the branch: int, render and texture match their own lambdas, which
    // win over the generic one. The float types match the generic lambda exactly, while the
    // base-class lambda would need a conversion, so that one takes only a parameter seen as its
    // base.
    return qel_visit_param(
        *param,
        qel_param_overloads{
            [&](qel_param_int& typed) { return whole(typed.current_value()); },
            [&](qel_param_render& typed) { return whole(typed.current_value()); },
            [](qel_param_texture& typed) -> std::string {
                const qel_texture* texture = typed.current_value();
                return texture == nullptr ? "no value"
                                          : "a texture handle, GL name " + std::to_string(texture->texture_info.gl_name);
            },
            [](qel_module_param_abs&) -> std::string { return "?"; },
            // float, float3 and float4
            [param](auto&) -> std::string {
                // Reads through the captured base pointer, not the typed argument, so one body
                // serves one, three or four components. They are joined with commas.
                const std::vector<float> values = qel_float_values(param);
                if (values.empty())
                    return "no value";
                std::string text;
                for (const float v : values)
                    text += (text.empty() ? "" : ",") + qel_float_text(v);
                return text;
            }});
}

// Goes through one list and adds to problems without failing, so the caller can run it over inputs
// and outputs before it gives one verdict.
void check_list(qel_check_context& context, qel_param_list& list, const char* kind, std::vector<std::string>& problems)
{
    std::set<std::string> names;
    for (std::uint32_t i = 0; i < list.params.used_count(); ++i) {
        qel_module_param_abs* param = list.params[i];
        // Everything below dereferences the parameter, so a null entry is noted by its index and
        // passed over.
        if (param == nullptr) {
            problems.push_back(std::string(kind) + " " + std::to_string(i) + " is no parameter (a null pointer in the list)");
            continue;
        }
        const std::string name = qel_to_string(param->name);
        const std::string shown = "\"" + qel_printable(name) + "\"";
        const auto word = qel_type_word(param->type_code);
        // An unknown type code ends the work on this parameter before its value is read as some
        // type. Its name is not recorded either, so a later parameter of the same name is not
        // called a duplicate of it.
        if (!word) {
            problems.push_back(std::string(kind) + " " + shown + " has the type code " + std::to_string(param->type_code)
                               + ", which is none of the six");
            continue;
        }
        context.detail(std::string(kind) + " " + qel_printable(name) + ": " + *word + " = " + first_value_text(param));
        // Names the parameter by index, as there is no name to show. An empty name still goes into
        // the set below, so a second one is reported both as empty and as created twice.
        if (name.empty())
            problems.push_back(std::string(kind) + " " + std::to_string(i) + " has an empty name");
        else if (name.find_first_of(":,") != std::string::npos || !bad_character(name).empty())
            problems.push_back(std::string(kind) + " " + shown + ": a name has no ':', ',' or control characters "
                               "(the spec texts could not name it)");
        // insert reports false in second when the name is already in the set. The set belongs to
        // this call, so an input and an output may share a name.
        if (!names.insert(name).second)
            problems.push_back(std::string(kind) + " " + shown + " is created twice");
        // Only float inputs are judged by value; the values of outputs and of other types are
        // shown in the details and no more.
        if (std::string(kind) == "input" && qel_float_arity(param) > 0) {
            const std::vector<float> values = qel_float_values(param);
            // A missing first value is a warning and not a problem, and leaves the loop below
            // nothing to look at.
            if (values.empty())
                context.warn("input " + shown + " has no first value: a host reading it before setting it gets none");
            for (const float v : values)
                if (!std::isfinite(v)) {
                    problems.push_back("input " + shown + " starts at " + qel_float_text(v) + ", not a finite number");
                    // One bad component is enough: a float3 starting at three NaNs adds one
                    // problem, not three.
                    break;
                }
        }
    }
}

void check_parameter_values(qel_check_context& context)
{
    auto library = qel_check_open(context);
    auto session = qel_check_module(context, library);
    std::vector<std::string> problems;
    // Both lists add to the same problems, inputs first, so a fault in an input is the one that
    // leads the message.
    check_list(context, session->inputs(), "input", problems);
    check_list(context, session->outputs(), "output", problems);
    if (!problems.empty()) {
        for (std::size_t i = 1; i < problems.size(); ++i)
            context.detail(problems[i]);
        context.fail(problems.front());
    }
    const auto count = [](std::uint32_t n, const char* what) {
        // Only 1 takes the singular: "1 input", but "0 inputs" and "2 inputs".
        return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
    };
    context.pass(count(session->inputs().params.used_count(), "input") + ", "
                 + count(session->outputs().params.used_count(), "output") + ", each of a known type");
}

// Drives the module by hand because the flag has to be read between creation and
// create_parameters.
void check_ready_flag(qel_check_context& context)
{
    auto library = qel_check_open(context);
    const std::int32_t index = context.module_index();
    context.step("create_new_module(" + std::to_string(index) + ")");
    qel_module* module = library->create_module(index);
    if (module == nullptr)
        context.fail("create_new_module(" + std::to_string(index) + ") returned no module");
    // Both readings are copied into locals, since the module is destroyed before they are judged.
    const bool at_creation = module->ready;
    qel_module_descriptor descriptor;
    qel_param_list inputs, outputs;
    context.step("describe and create_parameters");
    module->describe(descriptor);
    module->create_parameters(inputs, outputs);
    const bool after_parameters = module->ready;
    context.step("destroy_module");
    library->destroy_module(module, index);
    // The parameters outlive the module that made them and are deleted here. This comes before the
    // verdict, because a fail would skip it; deleting a null entry does nothing.
    for (qel_param_list* list : {&inputs, &outputs})
        for (std::uint32_t i = 0; i < list->params.used_count(); ++i)
            delete list->params[i];
    // Judged first, because a flag that is true from the start would also pass the second test.
    // True then true fails here, false then false fails below, and only false then true passes.
    if (at_creation)
        context.fail("ready is already true when the module is created; a module sets it when it creates its parameters");
    if (!after_parameters)
        context.fail("ready is still false after create_parameters; a module sets it there, when its parameters exist");
    context.pass("false when created, true after create_parameters");
}

} // namespace

// Each test runs once per module from strictness 1. None names another in needs, so a failure in
// one does not skip the rest.
std::vector<qel_check_test> qel_declaration_checks()
{
    return {
        {"declaration.descriptor_texts",
         "module_path, summary and component_kind present, one line each; describe leaves the host's fields", 1, true,
         check_descriptor_texts},
        {"declaration.spec_texts_parse", "input_spec and output_spec are \"name:type\" lists with known type words", 1,
         true, check_spec_texts_parse},
        {"declaration.specs_match_parameters",
         "the spec texts name every parameter created, with its type, and no other (both ways)", 1, true,
         check_specs_match_parameters},
        {"declaration.parameter_values",
         "parameters of known types with usable, unique names; float inputs start at finite values", 1, true,
         check_parameter_values},
        {"declaration.ready_flag", "ready is false when the module is created and true after create_parameters", 1,
         true, check_ready_flag},
    };
}
