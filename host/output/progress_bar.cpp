#include "output/progress_bar.h"

#include <unistd.h>

#include <cstdio>

namespace {

// Narrow enough that the whole line fits 80 columns up to runs of a few million frames: a
// line that wraps can no longer be redrawn in place.
constexpr int bar_width = 20;

// Fixed buffers: the line is redrawn many times in a long run and allocates nothing.
constexpr std::size_t line_size = 192;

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
    const std::int64_t total = sample.total > 0 ? sample.total : 1;
    const int filled = int(sample.done * bar_width / total);
    char bar[bar_width + 1];
    for (int i = 0; i < bar_width; ++i)
        bar[i] = i < filled ? '#' : '.';
    bar[bar_width] = '\0';
    char spent[24], left[24], line[line_size];
    qel_clock_text(sample.elapsed_seconds, spent);
    qel_clock_text(sample.remaining_seconds(), left);
    const int length = std::snprintf(line, sizeof line, "[%s] %lld/%lld frames, %.1f fps, %s spent, %s left", bar,
                                     static_cast<long long>(sample.done), static_cast<long long>(sample.total),
                                     sample.fps(), spent, left);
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
