// SPDX-License-Identifier: MIT
// A contact sheet: up to 16 evenly spaced frames of a run, shrunk and laid out in a grid on
// one PNG. Frames arrive from the encoder threads in any order; each tile has its own place.
//
// Thread: add() from any encoder thread; write() once they have ended.
// Owns: the sheet's picture.
// Throws: write() throws qel_failure (file) when the sheet cannot be written.
#pragma once

#include "output/frame_workers.h"
#include "scene/rgba_image.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class qel_contact_sheet {
public:
    qel_contact_sheet(std::int64_t frame_count, int frame_width, int frame_height);

    // Whether frame `index` is one of the sheet's.
    bool wants(std::int64_t index) const;
    // Shrinks the frame into its tile; other frames are ignored.
    void add(const qel_frame& frame);
    // Writes the sheet as a PNG (whole or not at all).
    void write(const std::string& path) const;
    // The same, refusing a file at the name unless `overwrite`, named `label` in messages.
    void write(const std::string& path, const std::string& label, bool overwrite) const;

    const std::vector<std::int64_t>& chosen_frames() const { return chosen_; }
    const qel_rgba_image& image() const { return sheet_; }

private:
    std::vector<std::int64_t> chosen_;
    int columns_ = 1;
    int tile_width_ = 1;
    int tile_height_ = 1;
    qel_rgba_image sheet_;
    mutable std::mutex mutex_;
};
