// SPDX-License-Identifier: MIT
// What a command is about to write, checked whole before anything is rendered: no output
// names a file that is already there (unless -y), one of the command's inputs (the plug-in,
// a texture, the child plug-in), or another output, a frame of --out included.
//
// Two names are the same file when they have one device and inode (where the file exists:
// an input as its name leads, through links; an output as it will be written, the link
// itself unless it leads to a stream) or one resolved place (the folder resolved, the last
// name as given; an input fully resolved). Character devices (/dev/null) are shared freely.
// A stream (FIFO, device, '-') is written in place and never counts as a file to replace.
//
// Thread: the command's.
// Throws: qel_failure (file) from check(), naming both options, or the file and -y.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The options that let a command replace files that are there: -y (--overwrite) replaces,
// -n (the default) refuses. Takes `name` when it is one of them.
bool qel_take_overwrite_option(const std::string& name, bool& overwrite);

class qel_output_claims {
public:
    explicit qel_output_claims(bool overwrite) : overwrite_(overwrite) {}

    // `label` names the option as given ("--tex0 t.png"); an empty path is ignored.
    void input(const std::string& label, const std::string& path);
    // A file written whole under a temporary name, or a stream written in place.
    void output(const std::string& label, const std::string& path);
    // A file another program writes under its own name: for a pattern of names
    // ("img%03d.png"), `first_name` is the first it writes.
    void output_by_name(const std::string& label, const std::string& path, const std::string& first_name);
    // The frame files of a run in `folder`: the run writes over its own frames, so only
    // another output or an input named as one of frames 0 to `frames` - 1 there is refused,
    // and a frame file from `first` to `last` (those written) that has other hard links.
    void frame_folder(const std::string& label, const std::string& folder, std::int64_t frames, std::int64_t first,
                      std::int64_t last);

    // Throws the first conflict, ending "; `consequence`".
    void check(const std::string& consequence) const;

private:
    struct claim {
        std::string label;
        std::string path;
        bool is_input = false;
        bool exists = false;
        bool shared = false;     // a character device
        bool stream = false;     // written in place
        unsigned long long device = 0, inode = 0;
        std::string place;
        std::string existing;    // for by-name outputs: the name looked at for "exists"
    };
    claim make(const std::string& label, const std::string& path, bool is_input) const;

    bool overwrite_;
    std::vector<claim> claims_;
    std::vector<std::pair<std::string, std::string>> frame_folders_;   // label, resolved folder
    std::vector<std::int64_t> frame_counts_;
    std::vector<std::pair<std::int64_t, std::int64_t>> frames_written_;
};
