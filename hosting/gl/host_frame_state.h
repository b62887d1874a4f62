// SPDX-License-Identifier: MIT
// The GL state a host frame starts from. A module leaves blending, the depth test and the
// matrix mode as its frame needs them (end_render restores only the matrices), so every host
// frame sets its own before it draws: blending off with (GL_ONE, GL_ZERO), depth test off with
// GL_LESS, matrix mode GL_MODELVIEW.
//
// Thread: the thread whose GL context is current.
#pragma once

void qel_start_host_frame_state();
