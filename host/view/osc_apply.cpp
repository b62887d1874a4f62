// SPDX-License-Identifier: MIT
#include "view/osc_apply.h"

#include "engine_conventions.h"
#include "loading/text_string.h"
#include "qel_failure.h"

#include <ostream>

namespace {

// Carries the recorded changes into the scene and controls by walking the address table and the
// slots with one shared index, so `changes` must have a slot for each address. Input values also
// go into `live`, while window requests go back to the caller. Pause toggles come after the slots,
// and the record is cleared last.
void apply_input(const qel_osc_address& address, const qel_osc_message& message, qel_scene& scene,
                 qel_view_controls& controls, qel_input_value& kept, std::ostream& errors)
{
    if (address.kind == qel_osc_kind::texture) {
        try {
            scene.set_texture_file(address.input, message.file);
        } catch (const qel_failure& failure) {
            errors << "qel-host: osc: " << address.path << " " << qel_echoed_value(message.file, 256) << ": "
                   << qel_printable(failure.what())
                   << "; the picture stays\n"
                   << std::flush;
            return;
        }
        // Reached only once the scene has taken the file, so a failed load leaves the earlier
        // entry in the list.
        kept.kind = qel_input_value::form::texture_file;
        kept.file = message.file;
        return;
    }
    // Both ends get the same numbers, so no earlier range survives in the kept value.
    kept.from = kept.to = message.numbers;
    if (address.input == qel_tunnel_trans_position_input) {
        // The keys move it too: the controls hold it, and the frame loop hands it on.
        controls.set_trans_position(float(message.numbers[0]));
        return;
    }
    scene.set_vector(scene.number_slot_of(address.input), message.numbers);
}

} // namespace

qel_osc_window_requests qel_apply_osc(qel_osc_changes& changes, const std::vector<qel_osc_address>& addresses,
                                      qel_scene& scene, qel_view_controls& controls,
                                      std::vector<qel_input_value>& live, std::ostream& errors)
{
    qel_osc_window_requests requests;
    if (!changes.any)
        return requests;
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        const qel_osc_changes::slot& slot = changes.slots[i];
        if (!slot.set)
            continue;
        const qel_osc_address& address = addresses[i];
        const qel_osc_message& message = slot.message;
        const double value = message.numbers[0];
        switch (address.kind) {
        case qel_osc_kind::speed: controls.set_speed(float(value)); break;
        case qel_osc_kind::position: controls.set_position(float(value)); break;
        case qel_osc_kind::pause: controls.set_paused(value != 0.0); break;
        case qel_osc_kind::child: controls.set_child_shown(value != 0.0); break;
        case qel_osc_kind::fullscreen: requests.fullscreen = value != 0.0; break;
        case qel_osc_kind::screenshot: requests.screenshot = true; break;
        // The number, integer, vector and texture kinds land here; only for them is
        // `address.value` an index into `live`.
        default: apply_input(address, message, scene, controls, live[address.value], errors); break;
        }
    }
    // Toggles count from the last explicit value, so they must follow the loop. Only parity
    // matters: after a sent 1, three toggles end running, two stay paused.
    if (changes.pause_toggles % 2 != 0)
        controls.set_paused(!controls.state().paused);
    changes.clear();
    return requests;
}
