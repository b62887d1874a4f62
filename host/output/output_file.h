// SPDX-License-Identifier: MIT
// The one way qel-host writes a file: the frames, the contact sheet, the video, the y4m
// stream, view's screenshot, check's JSON and JUnit reports.
//
// A name that is not a stream is replaced whole: the bytes go into a new temporary
// ".NAME.XXXXXXXX.tmp" in NAME's folder (random letters), created exclusively and never
// through a link (O_CREAT | O_EXCL | O_NOFOLLOW), which is renamed over NAME once complete. A
// link at NAME is therefore replaced, its target left alone, and a file or link planted at
// any temporary name is never opened. What is a stream is written in place, as a shell's '>'
// writes it: '-' is standard output, a name of one of the process's own descriptors
// (/dev/stdout, /dev/stderr, /dev/fd/N) is written through that descriptor, whatever it is,
// and a FIFO or a character device (/dev/null, a terminal) is opened as it is, also through
// a link to one. Opening a FIFO waits for its reader, as a shell's '>' does, but a stop signal
// (SIGINT, SIGTERM, SIGHUP: output/render_stop.h) ends the wait: "LABEL: stopped by signal N
// while waiting for a reader of the FIFO; WHEN_STOPPED".
//
// A relative name is taken from the folder qel-host started in (qel_start_folder()), whatever
// a plug-in does to the working folder since, and NAME's folder is held by a descriptor from
// the constructor on, so that the temporary is made, renamed and removed in that folder
// alone. A temporary is recorded (output/run_leftovers.h) for the ways out that skip the
// destructor. A file replaced keeps its permission bits; a regular file with other hard links
// is refused rather than split from them.
//
// Thread: an object on one thread at a time; objects for different files on any threads.
// Owns: its descriptors (the file's and its folder's), and its temporary until commit() puts
//   it in place.
// Throws: qel_failure naming the label given ("--y4m v.y4m", or the path).
#pragma once

#include <cstddef>
#include <string>

class qel_output_file {
public:
    // standard_output: '-' or another of the process's own descriptors.
    enum class place { replaced, in_place, standard_output };

    struct settings {
        // The temporary ends in NAME's extension, by which ffmpeg picks the format.
        bool keep_extension = false;
        // With '-' or /dev/stdout: the file takes standard output for itself and points
        // descriptor 1 at standard error, where everything else qel-host prints then goes.
        bool take_standard_output = false;
        // Another program writes the file by name_to_write(): nothing is opened but the empty
        // temporary, which is made (and closed) so that the name is this run's own.
        bool by_name = false;
        // Said after a stop by signal while a FIFO waited for its reader.
        std::string when_stopped = "nothing was written to it";
        // A file (or link) already at a name that is not a stream is replaced; false: the
        // constructor refuses it, and commit() refuses one put there meanwhile, naming the
        // option that allows it (qel_overwrite_hint).
        bool replace_existing = true;
        // The file takes its name as soon as it is made (a log that is read while written);
        // commit() then only closes it.
        bool shown_while_written = false;
        // Another program writes the file under its own name, in place, from folder() (a
        // pattern of names, a playlist with its segments): nothing is made or renamed here.
        bool written_in_place_by_name = false;
    };

    // Opens `path` for writing as above; `label` names it in messages (empty: the path).
    // Throws when it cannot be opened or is a folder.
    qel_output_file(const std::string& path, const std::string& label, settings how);
    qel_output_file(const std::string& path, const std::string& label = {}) : qel_output_file(path, label, settings{}) {}
    // An uncommitted temporary is removed; a stream is closed.
    ~qel_output_file();

    qel_output_file(const qel_output_file&) = delete;
    qel_output_file& operator=(const qel_output_file&) = delete;

    place where() const { return place_; }
    // The temporary of a replaced file, or the path itself when it is written in place.
    const std::string& name_to_write() const { return name_to_write_; }
    const std::string& label() const { return label_; }
    // The folder of a file written by name (a descriptor, or -1 for a stream) and the name to
    // write in it: another program is given them as its working folder and file name.
    int folder() const { return folder_fd_; }
    const std::string& name_in_folder() const { return name_in_folder_; }

    // Writes every byte; 0, or the errno of the failure (EPIPE: a reader went away).
    int write_all(const void* data, std::size_t size);
    // As write_all; throws "LABEL: cannot be written: REASON".
    void write(const void* data, std::size_t size);
    // Closes the file and puts a replaced one in place under its name. Throws on failure,
    // after removing the temporary.
    void commit();
    // Without committing: closes the file and removes the temporary.
    void discard();

private:
    [[noreturn]] void fail(const std::string& what, int error);
    int open_fifo(const std::string& path, const std::string& when_stopped);

    void put_in_place();
    [[noreturn]] void fail_exists();

    std::string path_;
    std::string label_;
    std::string name_to_write_;
    std::string name_;             // NAME in its folder
    std::string name_in_folder_;   // the temporary's name in the folder, or NAME
    place place_ = place::replaced;
    int fd_ = -1;
    int folder_fd_ = -1;
    int leftover_slot_ = -1;
    bool temporary_made_ = false;
    bool replace_existing_ = true;
};

// The folder qel-host started in, by a descriptor opened on the first call (main makes it
// first thing); relative output names are taken from it.
int qel_start_folder();

// The end of a refusal of a file that exists: "give -y (--overwrite) to replace it".
extern const char qel_overwrite_hint[];

// Writes `size` bytes to `path` as above, in one call. Throws naming `label` (empty: the path).
void qel_write_output_file(const std::string& path, const void* data, std::size_t size, const std::string& label = {});
// The same with settings (replace_existing false: a file there is refused).
void qel_write_output_file(const std::string& path, const void* data, std::size_t size, const std::string& label,
                           const qel_output_file::settings& how);
