// SPDX-License-Identifier: MIT
#include "output/contact_sheet.h"

#include "output/png_output.h"

#include <algorithm>
#include <cmath>

namespace {

// Picks the frames and fixes the whole grid in the constructor, then fills the grid in one frame
// at a time. wants() and add() look a frame up in the sorted list chosen_, and its position there
// is its tile, so arrival order has no effect on the layout. After construction only the sheet's
// pixels change; add() and both write() calls take mutex_ for them, while the list and tile sizes
// are read without it.
constexpr std::int64_t max_tiles = 16;
constexpr int max_tile_side = 256;
constexpr int gap = 4;
constexpr std::uint8_t background = 24;

} // namespace

qel_contact_sheet::qel_contact_sheet(std::int64_t frame_count, int frame_width, int frame_height)
{
    // The first and last frames are always chosen, with rounding to the nearest frame between
    // them: 100 frames on 16 tiles give (1 * 99 + 7) / 15 = 7 for j = 1 and 99 for j = 15. Since
    // tiles never exceeds frame_count, the numbers strictly rise, which the binary searches rely
    // on. A single tile takes frame 0, avoiding a division by zero.
    const std::int64_t tiles = std::min(frame_count, max_tiles);
    for (std::int64_t j = 0; j < tiles; ++j)
        chosen_.push_back(tiles == 1 ? 0 : (j * (frame_count - 1) + (tiles - 1) / 2) / (tiles - 1));
    // Ten tiles give 4 columns and (10 + 3) / 4 = 3 rows, the last one partly background.
    columns_ = int(std::ceil(std::sqrt(double(tiles))));
    const int rows = int((tiles + columns_ - 1) / columns_);
    // The longer side shrinks to 256 at most and small frames are not enlarged: 1920x1080 becomes
    // 256x144.
    const double scale = std::min(1.0, double(max_tile_side) / double(std::max(frame_width, frame_height)));
    tile_width_ = std::max(1, int(std::lround(frame_width * scale)));
    tile_height_ = std::max(1, int(std::lround(frame_height * scale)));
    sheet_ = qel_rgba_image(gap + columns_ * (tile_width_ + gap), gap + rows * (tile_height_ + gap));
    for (std::size_t i = 0; i < sheet_.pixels.size(); i += 4) {
        sheet_.pixels[i] = sheet_.pixels[i + 1] = sheet_.pixels[i + 2] = background;
        sheet_.pixels[i + 3] = 255;
    }
}

bool qel_contact_sheet::wants(std::int64_t index) const
{
    return std::binary_search(chosen_.begin(), chosen_.end(), index);
}

void qel_contact_sheet::add(const qel_frame& frame)
{
    const auto found = std::lower_bound(chosen_.begin(), chosen_.end(), frame.index);
    if (found == chosen_.end() || *found != frame.index)
        return;
    const int slot = int(found - chosen_.begin());
    // Slot 5 in a grid of 4 columns lands in column 1, row 1.
    const int left = gap + (slot % columns_) * (tile_width_ + gap);
    const int top = gap + (slot / columns_) * (tile_height_ + gap);
    // The tile is built in a local buffer, so threads shrink their frames in parallel and hold the
    // lock only for the copy.
    std::vector<std::uint8_t> tile(std::size_t(tile_width_) * std::size_t(tile_height_) * 4);
    // Each tile pixel is the mean of the frame pixels its box covers (integer box bounds).
    for (int ty = 0; ty < tile_height_; ++ty) {
        const int y0 = int(std::int64_t(ty) * frame.height / tile_height_);
        // A box is at least one pixel high and wide, so the count divided by below is not zero.
        const int y1 = std::max(y0 + 1, int(std::int64_t(ty + 1) * frame.height / tile_height_));
        for (int tx = 0; tx < tile_width_; ++tx) {
            const int x0 = int(std::int64_t(tx) * frame.width / tile_width_);
            const int x1 = std::max(x0 + 1, int(std::int64_t(tx + 1) * frame.width / tile_width_));
            std::uint64_t sum[3] = {0, 0, 0};
            for (int y = y0; y < y1; ++y) {
                // GL rows run bottom-up; the sheet runs top-down.
                const std::uint8_t* row = frame.rgba.data() + std::size_t(frame.height - 1 - y) * std::size_t(frame.width) * 4;
                for (int x = x0; x < x1; ++x)
                    for (int c = 0; c < 3; ++c)
                        sum[c] += row[std::size_t(x) * 4 + std::size_t(c)];
            }
            // Adding half the count rounds the mean to nearest instead of down.
            const std::uint64_t count = std::uint64_t(y1 - y0) * std::uint64_t(x1 - x0);
            std::uint8_t* out = &tile[(std::size_t(ty) * std::size_t(tile_width_) + std::size_t(tx)) * 4];
            for (int c = 0; c < 3; ++c)
                out[c] = std::uint8_t((sum[c] + count / 2) / count);
            out[3] = 255;
        }
    }
    std::lock_guard lock(mutex_);
    for (int ty = 0; ty < tile_height_; ++ty)
        std::copy_n(&tile[std::size_t(ty) * std::size_t(tile_width_) * 4], std::size_t(tile_width_) * 4,
                    sheet_.pixel(left, top + ty));
}

void qel_contact_sheet::write(const std::string& path) const
{
    std::lock_guard lock(mutex_);
    qel_write_png(path, sheet_.pixels.data(), sheet_.width, sheet_.height, false);
}

void qel_contact_sheet::write(const std::string& path, const std::string& label, bool overwrite) const
{
    qel_output_file::settings how;
    how.replace_existing = overwrite;
    std::lock_guard lock(mutex_);
    qel_write_png(path, sheet_.pixels.data(), sheet_.width, sheet_.height, false, label, how);
}
