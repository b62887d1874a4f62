// SPDX-License-Identifier: MIT
#include "output/output_claims.h"

#include "command_failure.h"
#include "output/frame_files.h"
#include "output/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// The descriptor a name stands for when it names one of the process's own, or -1.
int own_descriptor(const std::string& path)
{
    if (path == "-" || path == "/dev/stdout")
        return STDOUT_FILENO;
    if (path == "/dev/stderr")
        return STDERR_FILENO;
    // At most six digits are accepted after the folder, so stoi cannot overflow: /dev/fd/3 gives
    // 3.
    for (const std::string folder : {"/dev/fd/", "/proc/self/fd/"})
        if (path.size() > folder.size() && path.size() <= folder.size() + 6 && path.compare(0, folder.size(), folder) == 0
            && path.find_first_not_of("0123456789", folder.size()) == std::string::npos)
            return std::stoi(path.substr(folder.size()));
    return -1;
}

// The folder resolved (through links), the last name as given.
std::string resolved_place(const std::string& path)
{
    std::error_code failed;
    const fs::path given(path);
    // weakly_canonical accepts a folder that does not exist yet. A bare name is given the folder
    // ".", so that out.png and ./out.png resolve to the same place.
    fs::path folder = fs::weakly_canonical(fs::absolute(given.parent_path().empty() ? "." : given.parent_path(), failed),
                                           failed);
    return (folder / given.filename()).lexically_normal().string();
}

bool is_stream(const struct stat& info)
{
    // Pipes and character devices take data without a file being replaced, so check() does not ask
    // whether they may be overwritten.
    return S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode);
}

} // namespace

bool qel_take_overwrite_option(const std::string& name, bool& overwrite)
{
    // `overwrite` changes only when the option is one of these, and a later call overrides an
    // earlier one: -y followed by -n leaves it false.
    if (name == "-y" || name == "--overwrite")
        overwrite = true;
    else if (name == "-n")
        overwrite = false;
    else
        return false;
    return true;
}

qel_output_claims::claim qel_output_claims::make(const std::string& label, const std::string& path, bool is_input) const
{
    claim c;
    c.label = label;
    c.path = path;
    c.is_input = is_input;
    struct stat info {};
    // An input is never read as a descriptor name, so "-" means the process's own output only for
    // outputs.
    const int descriptor = is_input ? -1 : own_descriptor(path);
    bool found = false;
    if (descriptor >= 0) {
        found = ::fstat(descriptor, &info) == 0;
        // Set even if fstat fails. Standard output redirected into an existing file is thus not
        // refused for existing, but its device and inode are still compared with the other claims.
        c.stream = true;
    } else if (::stat(path.c_str(), &info) == 0 && (is_input || is_stream(info))) {
        // Inputs are looked up through links, and so are outputs that lead to a pipe or device.
        // Any other output is looked up with lstat, so an output that is a link to a regular file
        // carries the link's own inode, not its target's.
        found = true;
        c.stream = !is_input;
    } else if (!is_input) {
        found = ::lstat(path.c_str(), &info) == 0;
    }
    if (found) {
        c.exists = true;
        // A character device such as /dev/null may be named by several claims at once; check()
        // leaves these out of the clash tests.
        c.shared = S_ISCHR(info.st_mode);
        c.device = info.st_dev;
        c.inode = info.st_ino;
    }
    std::error_code failed;
    // An existing input is resolved through its last name too, an output only through its folder.
    // An input that is missing or cannot be resolved falls back to the output's way.
    c.place = is_input && found ? fs::canonical(path, failed).string() : resolved_place(path);
    if (failed)
        c.place = resolved_place(path);
    // A descriptor has no place in a folder. Without this, "-" would keep the place of a file
    // called "-" in the current folder and clash with ./- by name.
    if (descriptor >= 0)
        c.place.clear();
    return c;
}

void qel_output_claims::input(const std::string& label, const std::string& path)
{
    // An empty path makes no claim, so callers can pass options that were not given.
    if (!path.empty())
        claims_.push_back(make(label, path, true));
}

void qel_output_claims::output(const std::string& label, const std::string& path)
{
    if (!path.empty())
        claims_.push_back(make(label, path, false));
}

void qel_output_claims::output_by_name(const std::string& label, const std::string& path, const std::string& first_name)
{
    // `path` is what gets compared with the other claims, while `first_name` is the file check()
    // looks for on disk; when that is empty, check() looks at `path`.
    claim c = make(label, path, false);
    c.existing = first_name;
    claims_.push_back(std::move(c));
}

void qel_output_claims::frame_folder(const std::string& label, const std::string& folder, std::int64_t frames,
                                     std::int64_t first, std::int64_t last)
{
    if (folder.empty())
        return;
    std::error_code failed;
    // The three vectors are parallel: entry f of each describes the same folder, so they must grow
    // together. `frames` is the length of the whole run and decides which names are its frames;
    // `first` and `last` are the part written now, both included.
    frame_folders_.push_back({label, fs::weakly_canonical(fs::absolute(folder, failed), failed).lexically_normal().string()});
    frame_counts_.push_back(frames);
    frames_written_.push_back({first, last});
}

void qel_output_claims::check(const std::string& consequence) const
{
    // Clashes between names come first, then hard links in the frame folders, and existing files
    // last. The overwrite setting is consulted only in that last pass, so it cannot lift a clash.
    const std::string end = "; " + consequence;
    for (std::size_t i = 0; i < claims_.size(); ++i) {
        const claim& a = claims_[i];
        if (a.shared)
            continue;
        for (std::size_t j = i + 1; j < claims_.size(); ++j) {
            const claim& b = claims_[j];
            // Two inputs may be the same file, since neither is written.
            if (b.shared || (a.is_input && b.is_input))
                continue;
            // Device and inode catch one file reached by different names, such as hard links; the
            // place catches two outputs that do not exist yet and so have no inode.
            const bool same = (a.exists && b.exists && a.device == b.device && a.inode == b.inode)
                              || (!a.place.empty() && a.place == b.place);
            if (!same)
                continue;
            // With one input in the pair, the output is named first whichever was claimed first.
            const claim& output = a.is_input ? b : a;
            const claim& other = a.is_input ? a : b;
            fail_runtime(output.label + " and " + other.label + " name the same file; "
                         + (other.is_input ? "an output never replaces one of the run's inputs"
                                           : "two outputs cannot share one file")
                         + end);
        }
        for (std::size_t f = 0; f < frame_folders_.size(); ++f) {
            const fs::path place(a.place);
            if (a.place.empty() || place.parent_path().string() != frame_folders_[f].second)
                continue;
            // Tests against the whole run, not just the part written now: out/frame-0010.png
            // beside a 100-frame run into out is refused as frame 10 even if this command renders
            // frames 50 to 99.
            const std::int64_t frame = qel_run_frame_of_name(place.filename().string(), frame_counts_[f]);
            if (frame >= 0)
                fail_runtime(a.label + " is frame " + std::to_string(frame) + " of " + frame_folders_[f].first + ": "
                             + (a.is_input ? "an output never replaces one of the run's inputs"
                                           : "two outputs cannot share one file")
                             + end);
        }
    }
    // One look at each frame folder: a frame file the run writes that other names share.
    for (std::size_t f = 0; f < frame_folders_.size(); ++f) {
        std::error_code failed;
        for (fs::directory_iterator it(frame_folders_[f].second, failed), done; !failed && it != done;
             it.increment(failed)) {
            const std::int64_t frame = qel_run_frame_of_name(it->path().filename().string(), frame_counts_[f]);
            struct stat info {};
            // Names that are no frame of the run give -1, which falls below a first frame of 0 or
            // more. lstat and S_ISREG leave links and folders out, and a link count of 1 means no
            // other name shares the file.
            if (frame < frames_written_[f].first || frame > frames_written_[f].second
                || ::lstat(it->path().c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink < 2)
                continue;
            fail_runtime(frame_folders_[f].first + ": " + it->path().filename().string() + " has "
                         + std::to_string(info.st_nlink)
                         + " hard links; replacing it would split it from the others, so it is left alone" + end);
        }
    }
    for (const claim& c : claims_) {
        if (c.is_input || c.stream)
            continue;
        struct stat info {};
        const std::string& looked_at = c.existing.empty() ? c.path : c.existing;
        // lstat also finds a link whose target is missing, so such a name counts as existing.
        if (::lstat(looked_at.c_str(), &info) != 0)
            continue;
        // A folder is the writer's to refuse, with what it takes instead.
        if (S_ISDIR(info.st_mode))
            continue;
        if (!overwrite_)
            fail_runtime(c.label + ": " + (c.existing.empty() ? "the file" : looked_at)
                         + " exists and this run did not write it; " + qel_overwrite_hint + end);
        // Reached only when overwriting is allowed: permission to replace a file does not extend
        // to one with other hard links.
        if (S_ISREG(info.st_mode) && info.st_nlink > 1)
            fail_runtime(c.label + ": the file has " + std::to_string(info.st_nlink)
                         + " hard links; replacing it would split it from the others, so it is left alone" + end);
    }
}
