// SPDX-License-Identifier: MIT
#include "bench_tunnel.h"

#include "gl/host_frame_state.h"

#include <GL/gl.h>

namespace {

void delete_parameters(qel_param_list& list)
{
    // Deletes the used entries, then clears the list so that no dangling pointer stays in it.
    for (std::uint32_t i = 0; i < list.params.used_count(); ++i)
        delete list.params.storage[i];
    list.params.clear();
}

} // namespace

bench_tunnel::bench_tunnel(const qel_texture& base, const qel_texture& detail, bool prepare_now)
    : module_(std::make_unique<qel_module_dorvalen_tunnel>())
{
    // Comes first, since it makes the tex0 and tex1 parameters that are set next.
    module_->create_parameters(inputs_, outputs_);
    module_->tex0->set_value(base, 0);
    module_->tex1->set_value(detail, 0);
    if (prepare_now)
        module_->prepare();
}

bench_tunnel::~bench_tunnel()
{
    // The module still points at its parameters, so it goes before they are deleted.
    module_.reset();
    delete_parameters(inputs_);
    delete_parameters(outputs_);
}

void bench_tunnel::frame(float position)
{
    qel_start_host_frame_state();
    set_position(position);
    module_->begin_render();
    module_->end_render();
    glFinish();
}
