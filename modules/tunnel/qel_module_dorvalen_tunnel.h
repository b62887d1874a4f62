// SPDX-License-Identifier: MIT
// qel_module_dorvalen_tunnel: draws a textured tube along a smooth random path.
//
// prepare builds the tube once (path, 1000 ring frames, one display list of 999 strips);
// begin_render draws it from a camera at path position `position` * 0.5 in two passes (tex0
// with normal-map texture coordinates, then tex1 multiplied over it) and leaves a coordinate
// space `trans_position` further along the path for the children; end_render pops what
// begin_render pushed. See the three .cpp files beside this one.
#pragma once

#include "qel_module.h"
#include "qel_param.h"
#include "qel_texture.h"
#include "qel_spline_path.h"
#include "qel_vec3.h"

#include <cstdint>

class qel_module_dorvalen_tunnel : public qel_module {
public:
    static constexpr int ring_count = 1000;

    qel_param_render* render_in = nullptr;        // never read: the host renders its children
    qel_param_float* position = nullptr;          // camera position along the tube
    qel_param_float* trans_position = nullptr;    // children's distance ahead of the camera
    qel_param_texture* tex0 = nullptr;            // base pass
    qel_param_texture* tex1 = nullptr;            // detail pass
    qel_param_render* render_out = nullptr;       // 1 when the tube was drawn this frame, else 0
    qel_vec3 path_points[ring_count];             // ring centres
    qel_vec3 ring_up[ring_count];                 // ring frame +Y; rings 0 and 999 stay zero
    qel_vec3 ring_side[ring_count];               // ring frame +X; rings 0 and 999 stay zero
    std::uint32_t display_list = 0;               // 0 until prepare
    qel_spline_path path;
    bool matrices_pushed = false;                 // begin_render drew and end_render is due

    qel_module_dorvalen_tunnel();
    ~qel_module_dorvalen_tunnel() override;

    void describe(qel_module_descriptor& descriptor) override;
    void create_parameters(qel_param_list& inputs, qel_param_list& outputs) override;
    bool prepare() override;
    bool begin_render() override;
    void end_render() override;

private:
    // The steps of prepare and of the frame, one at a time, for benchmarks that time a part
    // or draw the same tube another way (tunnel_parts.h).
    friend struct qel_tunnel_parts;

    // How a pass draws the tube: the display list in a frame, another way in a benchmark.
    struct tube_draw {
        void (*draw)(const void* context);
        const void* context;
    };

    void write_trace_file();
    void build_path_samples();
    void build_ring_frames();
    void compile_display_list();
    bool skip_frame();
    qel_vec3 camera_up(double p, float f) const;
    void push_camera(double p);
    void draw_tube_passes(qel_texture& base, qel_texture& detail, const tube_draw& draw);
    static void pop_camera();
};
