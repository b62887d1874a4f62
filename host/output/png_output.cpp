// SPDX-License-Identifier: MIT
#include "output/png_output.h"

#include "command_failure.h"
#include "output/output_file.h"
#include "output/png_encoder.h"

// Encodes the whole picture in memory before the output is touched, so an encoder that throws
// leaves the path alone.
void qel_write_png(const std::string& path, const std::uint8_t* rgba, int width, int height, bool bottom_up)
{
    thread_local qel_png_encoder encoder;
    const auto bytes = encoder.encode(rgba, width, height, bottom_up);
    qel_write_output_file(path, bytes.data(), bytes.size());
}

void qel_write_png(const std::string& path, const std::uint8_t* rgba, int width, int height, bool bottom_up,
                   const std::string& label, const qel_output_file::settings& how)
{
    // Distinct from the other overload's encoder: a thread that calls both keeps two until it
    // ends.
    thread_local qel_png_encoder encoder;
    const auto bytes = encoder.encode(rgba, width, height, bottom_up);
    qel_write_output_file(path, bytes.data(), bytes.size(), label, how);
}
