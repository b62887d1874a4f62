// Writing frames as PNG files (output/png_encoder.h makes the bytes: the same pixels always
// give the same bytes).
//
// A file appears only whole: it is written to ".NAME.tmp" beside its final name, made new
// (never through a file or link already there), and renamed over the final name when
// complete, so a symbolic link at the final name is replaced, its target left alone. On
// failure the temporary is removed.
#pragma once

#include <cstdint>
#include <string>

// Writes `width` x `height` RGBA pixels (4 bytes a pixel, rows packed) as an RGB PNG at
// `path`. With `bottom_up` the first row in memory is the bottom of the picture, as GL
// reads it. Each thread keeps an encoder of its own. Throws qel_host_failure (exit code 1),
// naming the file, when it cannot be written.
void qel_write_png(const std::string& path, const std::uint8_t* rgba, int width, int height, bool bottom_up);

// The temporary name a file is written under before it is renamed: ".NAME.tmp" in the same
// folder. Files that an ffmpeg-like tool must recognise by their extension keep it at the
// end: `keep_extension` gives ".NAME.tmp.EXT".
std::string qel_temporary_name(const std::string& path, bool keep_extension = false);
// Renames the temporary over the final name; removes it and throws on failure.
void qel_commit_temporary(const std::string& temporary, const std::string& path);
