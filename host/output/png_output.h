// SPDX-License-Identifier: MIT
// Writing frames as PNG files (output/png_encoder.h makes the bytes: the same pixels always
// give the same bytes), through output/output_file.h: a file appears only whole, written
// under a temporary name made new beside it and renamed over its name when complete, so a
// symbolic link at the name is replaced, its target left alone; a FIFO or a device there is
// written in place.
//
// Thread: any; each thread keeps an encoder of its own.
// Throws: qel_failure (file), naming the file, when it cannot be written.
#pragma once

#include "output/output_file.h"

#include <cstdint>
#include <string>

// Writes `width` x `height` RGBA pixels (4 bytes a pixel, rows packed) as an RGB PNG at
// `path`. With `bottom_up` the first row in memory is the bottom of the picture, as GL
// reads it.
void qel_write_png(const std::string& path, const std::uint8_t* rgba, int width, int height, bool bottom_up);
// The same, labelled `label` in messages and written as `how` says (replace_existing false:
// a file at the name is refused).
void qel_write_png(const std::string& path, const std::uint8_t* rgba, int width, int height, bool bottom_up,
                   const std::string& label, const qel_output_file::settings& how);
