// SPDX-License-Identifier: MIT
// The trace file prepare writes into the working directory.
#include "gl_test_context.h"
#include "tunnel_rig.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Checks what prepare leaves at a fixed relative name when that name is free, already taken or
// cannot be opened. The fixture moves the process into an empty directory, so each test sets up
// its obstacle there, builds a rig and calls prepare. Where the name holds a link, a directory or
// a FIFO, prepare must still succeed and leave the obstacle alone. The working directory belongs
// to the whole process, so these tests cannot share one with others running in parallel threads.
constexpr char trace_name[] = "foobar.txt";
constexpr char trace_content[] = "init run\n";

// A file that is missing or cannot be opened reads as an empty string, so a comparison fails
// instead of throwing.
std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Runs each test in a fresh, empty working directory and returns to the old one afterwards.
class TunnelTraceFile : public ::testing::Test {
protected:
    fs::path old_cwd;
    fs::path dir;

    void SetUp() override
    {
        REQUIRE_GL();
        old_cwd = fs::current_path();
        // mkdtemp overwrites the six X characters in place, so this must be a writable array, not
        // a pointer to a literal.
        char pattern[] = "/tmp/tunnel_trace_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr) << "cannot make a temporary directory";
        dir = pattern;
        fs::current_path(dir);
    }
    void TearDown() override
    {
        // TearDown also runs after a SetUp that failed; an empty dir means the working directory
        // was never changed.
        if (dir.empty())
            return;
        fs::current_path(old_cwd);
        fs::remove_all(dir);
    }
};

} // namespace

TEST_F(TunnelTraceFile, PrepareWritesOneLineAndRewritesItEachTime)
{
    tunnel_rig rig;
    ASSERT_TRUE(rig.module().prepare());
    EXPECT_EQ(read_file(dir / trace_name), trace_content) << "first build";
    ASSERT_TRUE(rig.module().prepare());
    EXPECT_EQ(read_file(dir / trace_name), trace_content) << "second build appended instead of rewriting";
}

TEST_F(TunnelTraceFile, LongerOldFileIsTruncated)
{
    {
        // The inner scope closes the stream, so the old text is on disk before prepare runs. It is
        // 46 bytes against the trace's 9: without truncation 37 old bytes would remain.
        std::ofstream old(dir / trace_name);
        old << "an older and much longer trace\nwith two lines\n";
    }
    tunnel_rig rig;
    ASSERT_TRUE(rig.module().prepare());
    EXPECT_EQ(read_file(dir / trace_name), trace_content);
}

TEST_F(TunnelTraceFile, SymbolicLinkAtTheNameIsNotFollowed)
{
    const fs::path victim = dir / "victim.txt";
    const std::string precious = "precious contents\n";
    {
        std::ofstream out(victim);
        out << precious;
    }
    fs::create_symlink(victim, dir / trace_name);
    tunnel_rig rig;
    EXPECT_TRUE(rig.module().prepare()) << "prepare failed with a link at the trace name";
    EXPECT_NE(rig.module().display_list, 0u) << "prepare gave up on the build";
    EXPECT_EQ(read_file(victim), precious) << "the link's target was written through";
    // symlink_status looks at the link itself, where status would report on its target.
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir / trace_name))) << "the planted link was replaced";
}

TEST_F(TunnelTraceFile, DanglingLinkCreatesNoFile)
{
    const fs::path target = dir / "created_through_link.txt";
    fs::create_symlink(target, dir / trace_name);
    tunnel_rig rig;
    EXPECT_TRUE(rig.module().prepare());
    EXPECT_FALSE(fs::exists(target)) << "prepare created a file through a dangling link";
}

TEST_F(TunnelTraceFile, UnwritableDirectoryIsSkipped)
{
    if (::geteuid() == 0)
        fs::create_directory(dir / trace_name);   // root ignores permissions; a directory still cannot be opened
    else
        fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
    tunnel_rig rig;
    EXPECT_TRUE(rig.module().prepare()) << "prepare failed when the trace file cannot be opened";
    EXPECT_NE(rig.module().display_list, 0u) << "prepare gave up on the build";
    // Write permission comes back before TearDown, which could not otherwise delete the
    // directory's entries.
    fs::permissions(dir, fs::perms::owner_all);
}

// A FIFO at the name, with or without a reader: prepare neither waits for one nor writes into
// the pipe, and the FIFO stays. (Without a reader, a blocking open would never return.)
TEST_F(TunnelTraceFile, AFifoAtTheNameIsSkippedWithoutWaiting)
{
    for (const bool with_reader : {true, false}) {
        SCOPED_TRACE(with_reader ? "with a reader" : "without a reader");
        const fs::path fifo = dir / trace_name;
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        // O_NONBLOCK lets the read end open at once although no writer exists yet.
        const int reader = with_reader ? ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
        tunnel_rig rig;
        EXPECT_TRUE(rig.module().prepare());
        EXPECT_NE(rig.module().display_list, 0u) << "prepare gave up on the build";
        EXPECT_EQ(fs::symlink_status(fifo).type(), fs::file_type::fifo);
        if (reader >= 0) {
            char byte = 0;
            // read gives 0 with no writer and -1 with an empty pipe still held open; only a
            // written byte gives 1.
            EXPECT_LE(::read(reader, &byte, 1), 0) << "the trace line went into the FIFO";
            ::close(reader);
        }
        // Frees the name, since mkfifo in the second round fails if it exists.
        fs::remove(fifo);
    }
}
