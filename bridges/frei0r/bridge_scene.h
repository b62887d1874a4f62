// What a frei0r instance has on its rendering thread: the headless GL context with its
// framebuffer of the host's frame size, the module driven as qel-host drives it, the textures
// the bridge owns (files or the built-in pictures, and for a filter the one the incoming frames
// are uploaded into), and the frame drawn and read back into the host's buffer. A frame that
// is not square shows the picture in its largest centred square with black bars beside it.
//
// Made, used and destroyed on the rendering thread only, the context current there throughout.
// Destruction: destroy_module, the parameters and lists (the session), then the textures, then
// the context.
#pragma once

#include "bridge_config.h"
#include "bridge_params.h"

#include "gl/headless_gl.h"
#include "gl/read_top_down.h"
#include "loading/module_session.h"
#include "scene/gl_texture.h"
#include "scene/streamed_texture.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class qel_frei0r_scene {
public:
    // Makes the context current on this thread, opens the plug-in, creates, describes and
    // prepares the module with the values' textures and inputs. Throws qel_host_failure with
    // the message naming what is missing.
    qel_frei0r_scene(const qel_frei0r_config& config, int width, int height, const std::string& plugin_path,
                     const qel_frei0r_values& values);
    ~qel_frei0r_scene();

    qel_frei0r_scene(const qel_frei0r_scene&) = delete;
    qel_frei0r_scene& operator=(const qel_frei0r_scene&) = delete;

    // One frame at the module's `position`, `input` (a filter's frame, or null) uploaded first,
    // read back into `output` (width * height RGBA, top row first).
    void draw(double position, const qel_frei0r_values& values, const std::uint8_t* input, std::uint8_t* output);

private:
    // Uploads the slot's picture, the file the values name or the built-in one when there is
    // none or it cannot be read, and hands it to the module.
    void load_texture(int slot, const std::string& file);

    const qel_frei0r_config& config_;
    int width_;
    int height_;
    qel_headless_gl gl_;                                        // goes last
    std::unique_ptr<qel_top_down_reader> reader_;
    std::vector<std::unique_ptr<qel_gl_texture>> textures_;     // one a texture slot
    std::vector<std::string> loaded_files_;                     // what each slot shows
    std::unique_ptr<qel_streamed_texture> frames_;              // a filter's incoming frames
    std::unique_ptr<qel_module_session> session_;               // goes first
    qel_param_float* position_ = nullptr;
    std::vector<qel_param_float*> floats_;                      // one a float input
    bool child_space_ = false;                                  // the cube has somewhere to go
};
