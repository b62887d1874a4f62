// Writing frames as PNG files: RGB, 8 bits, no timestamp or other varying chunk, a fixed
// zlib level and a fixed row filter, so the same pixels always give the same bytes.
//
// A file appears only whole: it is written to ".NAME.tmp" beside its final name and renamed
// when complete; on failure the temporary is removed.
#pragma once

#include <cstdint>
#include <string>

// Speed over size (frames are encoded while the next ones render); level and filter are
// fixed because the bytes of the output are part of what the tool promises.
inline constexpr int qel_png_zlib_level = 1;

// Writes `width` x `height` RGBA pixels (4 bytes a pixel, rows packed) as an RGB PNG at
// `path`. With `bottom_up` the first row in memory is the bottom of the picture, as GL
// reads it. Throws qel_host_failure (exit code 1), naming the file, when it cannot be written.
void qel_write_png(const std::string& path, const std::uint8_t* rgba, int width, int height, bool bottom_up);

// The temporary name a file is written under before it is renamed: ".NAME.tmp" in the same
// folder. Files that an ffmpeg-like tool must recognise by their extension keep it at the
// end: `keep_extension` gives ".NAME.tmp.EXT".
std::string qel_temporary_name(const std::string& path, bool keep_extension = false);
// Renames the temporary over the final name; removes it and throws on failure.
void qel_commit_temporary(const std::string& temporary, const std::string& path);
