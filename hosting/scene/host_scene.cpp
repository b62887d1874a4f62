/*
 * Runs one plug-in module as a scene, with an optional child drawn inside it. The constructor
 * opens the library, creates the session and checks that the module has the inputs the settings
 * need. set_inputs() then records values by name, and start() makes the textures, writes the first
 * values and prepares the module. draw() moves the animated numbers and renders one frame. The
 * file names in settings_ and the list numbers_ carry the requests between these steps, so
 * set_inputs() belongs before start(), and start() before draw() and show_texture().
 */
#include "scene/host_scene.h"

#include "scene/builtin_textures.h"
#include "scene/child_cube.h"
#include "host_failure.h"
#include "scene/image_file.h"

#include <GL/gl.h>

#include <cmath>

namespace {

constexpr char position_input[] = "position";
constexpr char trans_position_input[] = "trans_position";
constexpr char base_texture_input[] = "tex0";
constexpr char detail_texture_input[] = "tex1";

// Without a GL context only the file's header is read: the picture itself is read in
// start(), where GL's texture limit is known and a picture beyond it is refused from its
// header instead of being decoded first.
qel_rgba_image builtin_or_checked_file(const std::string& file, qel_rgba_image (*builtin)())
{
    if (file.empty())
        return builtin();
    qel_read_png_header(file);
    return qel_rgba_image();
}

qel_rgba_image picture_for_gl(const std::string& file, qel_rgba_image&& builtin)
{
    // The built-in picture is moved out of the caller's image; when there is a file, the image
    // passed in is not used.
    if (file.empty())
        return std::move(builtin);
    GLint max_side = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_side);
    return qel_read_png_file(file, int(max_side));
}

std::string texture_label(const std::string& file, const char* builtin_name)
{
    return file.empty() ? std::string(builtin_name) : file;
}

} // namespace

qel_host_scene::qel_host_scene(const qel_scene_settings& settings)
    : settings_(settings),
      tex0_image_(builtin_or_checked_file(settings.tex0_file, qel_builtin_base_texture)),
      tex1_image_(builtin_or_checked_file(settings.tex1_file, qel_builtin_detail_texture))
{
    auto library = qel_plugin_library::open(settings_.plugin_path);
    // With three classes, 0 to 2 pass and 3 is refused, before a session is created with the
    // index.
    if (settings_.module_index < 0 || settings_.module_index >= library->module_count())
        fail_usage("--module " + std::to_string(settings_.module_index) + ": " + library->path() + " offers "
                   + std::to_string(library->module_count()) + " module class(es), numbered 0 to "
                   + std::to_string(library->module_count() - 1));
    session_ = std::make_unique<qel_module_session>(library, settings_.module_index);
    session_->require_consistent_specs();

    const auto require = [this](bool present, const std::string& what, const std::string& option) {
        if (!present)
            fail_runtime(session_->label() + " has no " + what + " (needed for " + option + ")");
    };
    position_ = static_cast<qel_param_float*>(session_->find_input(position_input, param_float));
    // Two pointers to one parameter. position_ is the one the front end's position is written
    // through, and set_inputs() clears it when a value is given by name; module_position_ stays,
    // so that draw() can still read the value for the child.
    module_position_ = position_;
    has_child_space_ = qel_has_child_space(*session_);
    // The child's plug-in is opened only when the module has a place to draw it.
    if (settings_.child == qel_child_kind::module && has_child_space_) {
        child_module_ = std::make_unique<qel_child_module>(settings_.child_plugin_path, settings_.child_module_index,
                                                           settings_.child_option);
        // Reads frame_position_ when called, not now, so draw() must store the frame's position
        // before it renders.
        draw_child_module_ = [this] { child_module_->draw(frame_position_); };
    }
    if (settings_.position_required)
        require(position_ != nullptr, "float input position", settings_.position_label);
    const bool has_trans_position = session_->find_input(trans_position_input, param_float) != nullptr;
    if (settings_.trans_position && settings_.trans_position_required)
        require(has_trans_position, "float input trans_position", settings_.trans_position_label);
    // start() looks only at whether this value is set, so clearing it keeps an optional default
    // away from a module without the input.
    if (!has_trans_position)
        settings_.trans_position.reset();
    // A missing texture input matters only when a file was given for it; the built-in picture
    // makes no such demand.
    if (!settings_.tex0_file.empty())
        require(session_->find_input(base_texture_input, param_texture) != nullptr, "texture input tex0",
                settings_.tex0_label);
    if (!settings_.tex1_file.empty())
        require(session_->find_input(detail_texture_input, param_texture) != nullptr, "texture input tex1",
                settings_.tex1_label);
}

void qel_host_scene::set_inputs(const std::vector<qel_input_value>& values)
{
    for (const qel_input_value& value : values) {
        // The type is part of the search, so a name that exists with another type is refused as
        // well.
        qel_module_param_abs* param = session_->find_input(value.name, value.type_code);
        if (param == nullptr)
            fail_runtime(session_->label() + " has no input " + value.name + " of that type (needed for "
                         + value.label + ")");
        if (value.type_code == param_texture) {
            // As for --tex0 and --tex1: the header now, the pixels in start() against GL's limit.
            qel_read_png_header(value.file);
            if (value.name == base_texture_input || value.name == detail_texture_input) {
                // These two go through the settings instead of textures_, so start() uploads the
                // file in the built-in picture's place and show_texture() can still switch it.
                const bool base = value.name == base_texture_input;
                (base ? tex0_image_ : tex1_image_) = qel_rgba_image();
                (base ? settings_.tex0_file : settings_.tex1_file) = value.file;
                continue;
            }
            // The last value for a name wins: the earlier entry goes first, so a name listed twice
            // makes one texture.
            std::erase_if(textures_, [&](const extra_texture& t) { return t.name == value.name; });
            textures_.push_back({value.name, value.file, nullptr});
            continue;
        }
        // Numbers follow the same rule, matched by parameter.
        std::erase_if(numbers_, [&](const number_input& n) { return n.param == param; });
        if (param == position_)
            position_ = nullptr;   // the value given wins over the front end's positions
        if (value.name == trans_position_input)
            settings_.trans_position.reset();
        // Only recorded here; start() writes the first value and draw() the later ones.
        numbers_.push_back({param, value.from, value.to});
    }
}

bool qel_host_scene::animates_inputs() const
{
    // Equal ends mean a held number, which needs no update between frames.
    for (const number_input& input : numbers_)
        if (input.from != input.to)
            return true;
    return false;
}

void qel_host_scene::set_number(const number_input& input, double progress)
{
    // Linear between the ends: from 2 to 6 at progress 0.25 gives 3. Progress is not clamped, so a
    // value outside 0 to 1 goes past the ends.
    const double value = input.from + (input.to - input.from) * progress;
    // Whatever is not an int is cast to a float parameter, so numbers_ may hold only these two
    // types. Ints round to the nearest, halves away from zero: 2.5 becomes 3.
    if (input.param->type_code == param_int)
        static_cast<qel_param_int*>(input.param)->set_value(int(std::llround(value)), 0);
    else
        static_cast<qel_param_float*>(input.param)->set_value(float(value), 0);
}

qel_host_scene::~qel_host_scene()
{
    // The parameters hold copies of the texture handles: they go before the GL textures. The
    // child goes before the module it is drawn in.
    child_module_.reset();
    session_.reset();
    tex0_.reset();
    tex1_.reset();
    textures_.clear();
}

void qel_host_scene::start()
{
    // Needs the GL context current. An empty file name selects the built-in picture kept since the
    // constructor.
    tex0_ = std::make_unique<qel_gl_texture>(picture_for_gl(settings_.tex0_file, std::move(tex0_image_)),
                                             texture_label(settings_.tex0_file, "built-in base texture"));
    tex1_ = std::make_unique<qel_gl_texture>(picture_for_gl(settings_.tex1_file, std::move(tex1_image_)),
                                             texture_label(settings_.tex1_file, "built-in detail texture"));
    // The pictures are in GL now.
    tex0_image_ = qel_rgba_image();
    tex1_image_ = qel_rgba_image();
    session_->set_texture(base_texture_input, tex0_->handle());
    session_->set_texture(detail_texture_input, tex1_->handle());
    if (settings_.trans_position)
        session_->set_float(trans_position_input, *settings_.trans_position);
    for (extra_texture& extra : textures_) {
        extra.texture = std::make_unique<qel_gl_texture>(picture_for_gl(extra.file, qel_rgba_image()), extra.file);
        // The handle's label points into the qel_gl_texture, which the entry holds by pointer, so
        // it stays valid if the vector moves its entries.
        session_->set_texture(extra.name, extra.texture->handle());
    }
    // Held and animated numbers alike get their first value before prepare(); held ones are not
    // written again by draw().
    for (const number_input& input : numbers_)
        set_number(input, 0.0);
    session_->prepare();
    // The child shares the parent's two textures by handle; nothing is uploaded twice.
    if (child_module_)
        child_module_->start(tex0_->handle(), tex1_->handle());
}

void qel_host_scene::show_texture(int slot, bool shown)
{
    // Slot 0 is tex0 and any other number is tex1. Both exist only after start(). Hiding hands
    // over an empty handle and keeps the GL texture, so it can be shown again.
    const qel_gl_texture& texture = slot == 0 ? *tex0_ : *tex1_;
    session_->set_texture(slot == 0 ? base_texture_input : detail_texture_input,
                          shown ? texture.handle() : qel_texture());
    if (child_module_)
        child_module_->set_texture(slot, shown ? texture.handle() : qel_texture());
}

bool qel_host_scene::draw(float position, double progress)
{
    // position_ is null when the module has no such input or when set_inputs() has taken it over.
    qel_start_scene_frame(position_, position);
    // Must run before the position is read back for the child: a position animated from 0 to 10
    // gives the child 5 at progress 0.5 in the same frame.
    for (const number_input& input : numbers_)
        if (input.from != input.to)
            set_number(input, progress);
    // The child follows the position the module has this frame, whoever set it.
    frame_position_ = module_position_ != nullptr ? *module_position_->value_at(0) : position;
    if (has_child_space_ && settings_.child == qel_child_kind::cube)
        return session_->render_frame(qel_draw_child_cube);
    if (has_child_space_ && settings_.child == qel_child_kind::module && child_module_)
        return session_->render_frame(draw_child_module_);
    // No child is drawn: none was chosen, or the module has no space for one.
    return session_->render_frame(nullptr);
}
