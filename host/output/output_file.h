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
// Thread: an object on one thread at a time; objects for different files on any threads.
// Owns: its descriptor, and its temporary until commit() puts it in place.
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

    std::string path_;
    std::string label_;
    std::string name_to_write_;
    place place_ = place::replaced;
    int fd_ = -1;
    bool temporary_made_ = false;
};

// Writes `size` bytes to `path` as above, in one call. Throws naming `label` (empty: the path).
void qel_write_output_file(const std::string& path, const void* data, std::size_t size, const std::string& label = {});
