// SPDX-License-Identifier: MIT
#include "output/run_progress.h"

namespace {

// Often enough for the line to look alive, seldom enough to cost nothing however fast the
// frames come.
constexpr std::chrono::milliseconds bar_period{100};
constexpr std::chrono::milliseconds log_period{500};

} // namespace

qel_run_progress::qel_run_progress(std::int64_t total, const qel_progress_settings& settings)
    : total_(total > 0 ? total : 1),
      start_(clock::now()),
      bar_drawn_(start_),
      log_written_(start_),
      bar_(!settings.quiet),
      log_(settings.log, settings.overwrite)
{
}

qel_run_progress::~qel_run_progress()
{
    if (!finished_ && log_.open())
        log_.write(sample_at(clock::now()), true);
}

qel_progress_sample qel_run_progress::sample_at(clock::time_point now) const
{
    return {done_, total_, std::chrono::duration<double>(now - start_).count()};
}

void qel_run_progress::update(std::int64_t done)
{
    done_ = done;
    if (!bar_.shown() && !log_.open())
        return;
    const clock::time_point now = clock::now();
    // The first frame is drawn at once: a rate and an estimate show from the start.
    if (bar_.shown() && (!bar_ever_drawn_ || now - bar_drawn_ >= bar_period)) {
        bar_.draw(sample_at(now));
        bar_drawn_ = now;
        bar_ever_drawn_ = true;
    }
    if (log_.open() && now - log_written_ >= log_period) {
        log_.write(sample_at(now), false);
        log_written_ = now;
    }
}

void qel_run_progress::finish()
{
    if (finished_)
        return;
    finished_ = true;
    const qel_progress_sample sample = sample_at(clock::now());
    bar_.finish(sample);
    log_.write(sample, true);
}
