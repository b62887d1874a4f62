// Reading a texture picture from a PNG file (libpng), converted to 8-bit RGBA whatever the
// file's colour type, bit depth, palette or transparency.
#pragma once

#include "scene/rgba_image.h"

#include <string>

// Pictures larger than this on a side are refused before any pixel memory is obtained.
inline constexpr int qel_max_texture_file_side = 16384;

// Throws qel_host_failure (exit code 1), naming the file, when it cannot be read, is not a
// PNG, is damaged or is too large.
qel_rgba_image qel_read_png_file(const std::string& path);
