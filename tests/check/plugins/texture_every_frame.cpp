// SPDX-License-Identifier: MIT
// Faulty test plug-in: every begin_render makes a 64x64 GL texture for a glow it means to
// draw and never deletes it, so the driver's memory grows by 16 KiB a frame while the plug-in
// itself allocates nothing on the heap.
#include "sound_module.h"

#include <vector>

namespace {

constexpr int glow_side = 64;

class texture_every_frame : public qel_test_sound_module {
public:
    bool prepare() override
    {
        glow_.assign(std::size_t(glow_side) * glow_side * 4, 200);
        return true;
    }

    bool begin_render() override
    {
        GLuint glow = 0;
        glGenTextures(1, &glow);
        glBindTexture(GL_TEXTURE_2D, glow);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, glow_side, glow_side, 0, GL_RGBA, GL_UNSIGNED_BYTE, glow_.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        return qel_test_sound_module::begin_render();
    }

private:
    std::vector<unsigned char> glow_;
};

} // namespace

QEL_TEST_PLUGIN_ENTRY_POINTS(texture_every_frame)
