#include "output/progress_bar.h"

#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

constexpr int bar_width = 40;

} // namespace

qel_progress_bar::qel_progress_bar(std::int64_t total)
    : total_(total > 0 ? total : 1), enabled_(::isatty(STDERR_FILENO) == 1)
{
}

void qel_progress_bar::update(std::int64_t done)
{
    if (!enabled_)
        return;
    const int filled = int(done * bar_width / total_);
    const int permille = int(done * 1000 / total_);
    // Redraw only when something visible changes, not for every frame of a long run.
    if (permille == last_drawn_)
        return;
    last_drawn_ = permille;
    const std::string bar = std::string(std::size_t(filled), '#') + std::string(std::size_t(bar_width - filled), '.');
    std::fprintf(stderr, "\r[%s] %lld/%lld frames", bar.c_str(), static_cast<long long>(done),
                 static_cast<long long>(total_));
    std::fflush(stderr);
}

void qel_progress_bar::finish()
{
    if (enabled_ && last_drawn_ >= 0)
        std::fputc('\n', stderr);
    last_drawn_ = -1;
}
