// SPDX-License-Identifier: MIT
// Where qel-host's files land, for every output it writes: a link planted at a temporary's
// old name is never written through, a link at the name itself is replaced and its target
// left alone, and a FIFO, a link to one or '-' is written in place as a shell's '>' would.
#include "host_process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <thread>

namespace fs = std::filesystem;

namespace {

using args = std::vector<std::string>;

std::string bytes_of(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool still_a_fifo(const fs::path& path)
{
    return fs::symlink_status(path).type() == fs::file_type::fifo;
}

// A FIFO with a reader on a thread of its own, so that qel-host's open of it returns and
// its writes never wait; what was read is there once the reader is joined.
class fifo_reader {
public:
    explicit fifo_reader(const fs::path& path)
    {
        EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
        fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        EXPECT_GE(fd_, 0);
        thread_ = std::thread([this] { read_until_stopped(); });
    }
    ~fifo_reader() { stop(); }

    // Once the writer has ended: collects the rest and ends the thread.
    const std::string& stop()
    {
        if (thread_.joinable()) {
            stopping_ = true;
            thread_.join();
            ::close(fd_);
        }
        return read_;
    }

private:
    void read_until_stopped()
    {
        char buffer[65536];
        for (;;) {
            const bool last_round = stopping_;
            pollfd p{fd_, POLLIN, 0};
            ::poll(&p, 1, 20);
            for (;;) {
                const ssize_t got = ::read(fd_, buffer, sizeof buffer);
                if (got <= 0)
                    break;
                read_.append(buffer, std::size_t(got));
            }
            if (last_round)
                return;
        }
    }

    int fd_ = -1;
    std::atomic<bool> stopping_{false};
    std::string read_;
    std::thread thread_;
};

args check_args(const std::vector<std::string>& reports)
{
    args a = {"check", "--plugin", QEL_PLUGIN_FILE, "--only", "library.entry_points"};
    a.insert(a.end(), reports.begin(), reports.end());
    return a;
}

TEST(HostOutputFiles, ACheckReportReplacesLinksAtItsNameAndNeverWritesThroughAPlantedTemporary)
{
    scratch_folder scratch;
    const fs::path work = scratch.work();
    const std::string kept = "not to be overwritten\n";
    for (const char* victim : {"victim-a", "victim-b", "victim-c"})
        std::ofstream(work / victim) << kept;
    // Where a report's temporary was once named, and a link as the report's own name.
    fs::create_symlink("victim-a", work / "report.json.tmp");
    fs::create_symlink("victim-b", work / ".report.json.tmp");
    fs::create_symlink("victim-c", work / "report.xml");
    const host_run run = run_host(check_args({"-y", "--json", "report.json", "--junit", "report.xml"}), {work});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    for (const char* victim : {"victim-a", "victim-b", "victim-c"})
        EXPECT_EQ(bytes_of(work / victim), kept) << victim << " was written through a link";
    EXPECT_EQ(fs::symlink_status(work / "report.json").type(), fs::file_type::regular);
    EXPECT_EQ(fs::symlink_status(work / "report.xml").type(), fs::file_type::regular);
    EXPECT_EQ(bytes_of(work / "report.json").rfind("{\n  \"plugin\": ", 0), 0u) << bytes_of(work / "report.json");
    EXPECT_NE(bytes_of(work / "report.xml").find("<testsuites"), std::string::npos);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(work))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".report.json.tmp", "report.json", "report.json.tmp",
                                                                 "report.xml", "victim-a", "victim-b", "victim-c"}));
}

TEST(HostOutputFiles, ACheckReportToAFifoALinkToOneOrStandardOutputIsWrittenInPlace)
{
    scratch_folder scratch;
    const fs::path work = scratch.work();
    fifo_reader junit(work / "junit.fifo");
    fifo_reader json(work / "json.fifo");
    fs::create_symlink("json.fifo", work / "json-link");
    const host_run run = run_host(check_args({"--junit", "junit.fifo", "--json", "json-link"}), {work});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(junit.stop().find("<testsuites"), std::string::npos) << junit.stop();
    EXPECT_EQ(json.stop().rfind("{\n  \"plugin\": ", 0), 0u) << json.stop();
    EXPECT_TRUE(still_a_fifo(work / "junit.fifo"));
    EXPECT_TRUE(still_a_fifo(work / "json.fifo"));
    EXPECT_TRUE(fs::is_symlink(work / "json-link"));

    // Standard output is a file here: the report follows the table in it, as with '>>'. (The
    // test names /dev/fd/1, not /dev/stdout: a qel-host that replaced the name it was given
    // would otherwise replace the system's link, where it can.)
    for (const std::string& name : {std::string("-"), std::string("/dev/fd/1")}) {
        const host_run to_stdout = run_host(check_args({"--json", name}), {work});
        ASSERT_EQ(to_stdout.exit_code, 0) << name << ": " << to_stdout.err;
        const std::size_t table = to_stdout.out.find("library.entry_points");
        const std::size_t report = to_stdout.out.find("\n{\n  \"plugin\": ");
        EXPECT_NE(report, std::string::npos) << name << ": " << to_stdout.out;
        EXPECT_LT(table, report) << name << ": the table is not before the report";
    }
    EXPECT_FALSE(fs::exists(fs::symlink_status(work / "-"))) << "a file named - was written";
}

struct stream_case {
    const char* name;
    args options;          // the output option, its target the FIFO or the link to it
    bool through_link;     // the option names a link to the FIFO
    std::string starts;    // what the reader gets first
};

void PrintTo(const stream_case& c, std::ostream* out)
{
    *out << c.name;
}

class HostOutputStreams : public testing::TestWithParam<stream_case> {};

TEST_P(HostOutputStreams, ARenderOutputToAFifoIsWrittenIntoItAndTheFifoStays)
{
    const stream_case& c = GetParam();
    scratch_folder scratch;
    const fs::path work = scratch.work();
    const std::string target = c.options.back();
    const fs::path fifo = work / (c.through_link ? "the.fifo" : target);
    fifo_reader reader(fifo);
    if (c.through_link)
        fs::create_symlink(fifo.filename(), work / target);
    args a = {"render", "--size", "16x16", "--frames", "3"};
    a.insert(a.end(), c.options.begin(), c.options.end());
    const host_run run = run_host(a, {work});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    const std::string& got = reader.stop();
    EXPECT_EQ(got.compare(0, c.starts.size(), c.starts), 0) << "the FIFO's reader got " << got.size() << " bytes";
    EXPECT_TRUE(still_a_fifo(fifo)) << "the FIFO was replaced";
    if (c.through_link) {
        EXPECT_TRUE(fs::is_symlink(work / target)) << "the link was replaced";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, HostOutputStreams,
    testing::Values(stream_case{"sheet", {"--sheet", "sheet.png"}, false, "\x89PNG\r\n\x1a\n"},
                    stream_case{"sheet_through_a_link", {"--sheet", "linked.png"}, true, "\x89PNG\r\n\x1a\n"},
                    stream_case{"video", {"--video", "video.nut"}, false, "nut/multimedia container"},
                    stream_case{"y4m_through_a_link", {"--y4m", "linked.y4m"}, true, "YUV4MPEG2 W16 H16"},
                    stream_case{"progress_through_a_link", {"--out", "f", "--progress", "linked.txt"}, true, "frame="}),
    [](const testing::TestParamInfo<stream_case>& info) { return std::string(info.param.name); });

} // namespace
