// SPDX-License-Identifier: MIT
// Reading a texture picture from a PNG file (libpng), converted to 8-bit RGBA whatever the
// file's colour type, bit depth, palette or transparency.
//
// Only regular files are read: a FIFO, a device or a folder given as a texture is refused
// before it is opened, since opening a FIFO waits for a writer that may never come.
//
// Thread: any; each call opens the file it reads.
// Throws: qel_failure (file) naming the file, for a file that cannot be read as a texture.
#pragma once

#include "scene/rgba_image.h"

#include <string>

// Pictures larger than this on a side are refused before any pixel memory is obtained.
inline constexpr int qel_max_texture_file_side = 16384;

struct qel_png_file_size {
    int width = 0;
    int height = 0;
};

// Checks that `path` is a regular file holding a PNG whose header declares a picture of 1 to
// qel_max_texture_file_side on a side, and returns that size; reads no pixel data. Throws
// qel_failure, naming the file, otherwise.
qel_png_file_size qel_read_png_header(const std::string& path);

// Reads the whole picture. A header declaring more than `max_side` on a side (the GL texture
// limit, when the caller knows it) is refused from the header, before the data is read.
// Throws qel_failure, naming the file, when it cannot be read, is not a
// PNG, is damaged or is too large.
qel_rgba_image qel_read_png_file(const std::string& path, int max_side = qel_max_texture_file_side);
