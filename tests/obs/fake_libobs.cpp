// SPDX-License-Identifier: MIT
#include "fake_libobs.h"

#include <map>
#include <mutex>
#include <string>

namespace {

// Guards frames alone, since rendering threads add to it while a test reads it; registered_types
// is used without a lock.
std::mutex frames_mutex;
std::map<const obs_source_t*, fake_source_frames> frames;
// Only the addresses of these bytes matter, so n must stay within 0 to 63, and the same n gives
// the same source again.
char source_places[64];
std::map<std::string, int> registered_types;

} // namespace

int fake_registrations_of(const char* id)
{
    const auto found = registered_types.find(id);
    return found == registered_types.end() ? 0 : found->second;
}

void fake_forget_types()
{
    registered_types.clear();
}

obs_source_t* fake_source(int n)
{
    return reinterpret_cast<obs_source_t*>(&source_places[n]);
}

fake_source_frames fake_frames_of(obs_source_t* source)
{
    std::lock_guard<std::mutex> lock(frames_mutex);
    // Copied out under the lock; a source not seen yet gets a default entry, so its count reads 0.
    return frames[source];
}

void fake_forget_frames()
{
    std::lock_guard<std::mutex> lock(frames_mutex);
    frames.clear();
}

// These definitions in the executable take the place of libobs's for the code linked into it.
extern "C" {

void obs_source_output_video(obs_source_t* source, const struct obs_source_frame* frame)
{
    std::lock_guard<std::mutex> lock(frames_mutex);
    fake_source_frames& seen = frames[source];
    // The first frame has nothing to compare with. An equal timestamp also clears the flag, which
    // stays false until the frames are forgotten.
    if (seen.count > 0 && frame->timestamp <= seen.last_timestamp)
        seen.rising = false;
    if (frame->format != VIDEO_FORMAT_RGBA || frame->linesize[0] != frame->width * 4)
        seen.rgba = false;
    if (seen.count == 0)
        seen.first_timestamp = frame->timestamp;
    ++seen.count;
    seen.width = frame->width;
    seen.height = frame->height;
    seen.last_timestamp = frame->timestamp;
    seen.timestamps.push_back(frame->timestamp);
    // For 64x36 with 256-byte rows this is 18 * 256 + 32 * 4 = 4736 bytes in.
    const std::uint8_t* centre = frame->data[0] + (frame->height / 2) * frame->linesize[0] + (frame->width / 2) * 4;
    const std::uint8_t* top = frame->data[0] + (frame->width / 2) * 4;
    for (int i = 0; i < 4; ++i) {
        seen.centre[i] = centre[i];
        seen.top[i] = top[i];
    }
}

uint64_t obs_get_video_frame_time(void)
{
    return 0;
}

void obs_register_source_s(const struct obs_source_info* info, size_t)
{
    // A new id starts from 0, so a repeated registration shows as 2.
    ++registered_types[info->id];
}

const char* obs_source_get_display_name(const char* id)
{
    // Null marks an id as still free to register.
    return registered_types.count(id) != 0 ? id : nullptr;
}

const char* obs_module_text(const char* key)
{
    return key;
}

} // extern "C"
