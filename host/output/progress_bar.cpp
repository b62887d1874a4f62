// SPDX-License-Identifier: MIT
#include "output/progress_bar.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>

namespace {

// The widest bar; a narrow terminal gets a shorter one, or none, so that the line never wraps:
// a line that wraps can no longer be redrawn in place.
constexpr int most_bar_width = 40;
constexpr int least_bar_width = 8;
constexpr int columns_when_unknown = 80;

// Fixed buffers: the line is redrawn many times in a long run and allocates nothing.
constexpr std::size_t line_size = 256;

int terminal_columns()
{
    winsize size{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0)
        return columns_when_unknown;
    return int(size.ws_col);
}

void duration_text(double seconds, char (&text)[24])
{
    if (seconds < 60.0)
        std::snprintf(text, sizeof text, "%.2f s", seconds);
    else
        qel_clock_text(seconds, text);
}

} // namespace

void qel_clock_text(double seconds, char (&text)[24])
{
    if (seconds < 0.0) {
        std::snprintf(text, sizeof text, "-:--");
        return;
    }
    // Beyond a hundred thousand hours the estimate says nothing anyway.
    const long long whole = seconds < 3.6e8 ? static_cast<long long>(seconds) : 359999999LL;
    const long long hours = whole / 3600, minutes = whole / 60 % 60, secs = whole % 60;
    if (hours > 0)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", hours, minutes, secs);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", minutes, secs);
}

qel_progress_bar::qel_progress_bar(bool shown) : shown_(shown && ::isatty(STDERR_FILENO) == 1)
{
}

qel_progress_bar::~qel_progress_bar()
{
    if (line_open_) {
        std::fputc('\n', stderr);
        std::fflush(stderr);
    }
}

void qel_progress_bar::put_line(const char* text, int length)
{
    // Spaces over what is left of a longer line before.
    const int padding = last_length_ > length ? last_length_ - length : 0;
    std::fprintf(stderr, "\r%s%*s", text, padding, "");
    last_length_ = length;
    line_open_ = true;
}

void qel_progress_bar::draw(const qel_progress_sample& sample)
{
    if (!shown_)
        return;
    char spent[24], left[24], text[line_size];
    qel_clock_text(sample.elapsed_seconds, spent);
    qel_clock_text(sample.remaining_seconds(), left);
    int text_length = std::snprintf(text, sizeof text, "%lld/%lld frames, %.1f fps, %s spent, %s left",
                                    static_cast<long long>(sample.done), static_cast<long long>(sample.total),
                                    sample.fps(), spent, left);
    // The last column stays free: some terminals wrap on writing into it.
    const int room = terminal_columns() - 1;
    int bar_width = room - text_length - 3;
    bar_width = bar_width < least_bar_width ? 0 : bar_width > most_bar_width ? most_bar_width : bar_width;
    char line[line_size];
    int length = 0;
    if (bar_width > 0) {
        const std::int64_t total = sample.total > 0 ? sample.total : 1;
        const int filled = int(sample.done * bar_width / total);
        line[length++] = '[';
        for (int i = 0; i < bar_width; ++i)
            line[length++] = i < filled ? '#' : '.';
        line[length++] = ']';
        line[length++] = ' ';
    }
    if (length + text_length > room)
        text_length = room > length ? room - length : 0;
    std::snprintf(line + length, sizeof line - std::size_t(length), "%.*s", text_length, text);
    length += text_length;
    put_line(line, length);
    std::fflush(stderr);
}

void qel_progress_bar::finish(const qel_progress_sample& sample)
{
    if (!shown_)
        return;
    char took[24], line[line_size];
    duration_text(sample.elapsed_seconds, took);
    const int length = std::snprintf(line, sizeof line, "%lld/%lld frames in %s, %.1f fps",
                                     static_cast<long long>(sample.done), static_cast<long long>(sample.total), took,
                                     sample.fps());
    put_line(line, length);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    line_open_ = false;
    last_length_ = 0;
}
