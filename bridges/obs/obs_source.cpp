// SPDX-License-Identifier: MIT
#include "obs_source.h"

#include "source_log.h"
#include "source_renderer.h"
#include "source_settings.h"

#include "loading/plugin_beside.h"

#include <exception>
#include <memory>
#include <string>

namespace {

// Connects OBS's C callbacks for a source type to a rendering thread for each source. Creating a
// source allocates an instance whose address serves twice: OBS passes it back to later callbacks,
// and the renderer passes it to hand_frame with each picture. Settings and visibility flow from
// OBS to the renderer, frames from the renderer to OBS. An instance without a renderer stays
// valid, so callbacks that use the renderer test for it first.
struct source_instance {
    const qel_obs_config& config;
    obs_source_t* source;
    obs_source_frame frame{};                    // filled on the rendering thread only
    // Declared last so that it is destroyed first: its destructor joins the thread that still uses
    // source and frame.
    std::unique_ptr<qel_obs_renderer> renderer;  // none when the plug-in could not be found
};

// The qel plug-in, in QEL_PLUGIN_PATH's folders, then beside the source's real file:
// <build>/plugins beside <build>/obs-plugins, or lib/qel/plugins two folders above
// lib/<arch>/obs-plugins where the package installs it.
std::string plugin_of(const qel_obs_config& config)
{
    return qel_locate_plugin_beside_own_file(config.plugin, {"../plugins", "../../qel/plugins"}, "the source's own");
}

const qel_obs_config& config_of(void* type_data)
{
    return *static_cast<const qel_obs_config*>(type_data);
}

// On the rendering thread. OBS copies the frame before it returns.
void hand_frame(void* context, const qel_obs_frame& picture)
{
    auto* instance = static_cast<source_instance*>(context);
    obs_source_frame& frame = instance->frame;
    frame.data[0] = const_cast<std::uint8_t*>(picture.rgba);
    // Bytes a row, packed without padding: a width of 1920 gives 7680.
    frame.linesize[0] = std::uint32_t(picture.width) * 4;
    frame.width = std::uint32_t(picture.width);
    frame.height = std::uint32_t(picture.height);
    frame.timestamp = picture.timestamp_ns;
    frame.format = VIDEO_FORMAT_RGBA;
    frame.full_range = true;
    obs_source_output_video(instance->source, &frame);
}

const char* get_name(void* /*type_data*/)
{
    return obs_module_text("SourceName");
}

void* create(obs_data_t* settings, obs_source_t* source)
{
    return qel_obs_source_create(config_of(obs_source_get_type_data(source)), settings, source);
}

void destroy(void* data)
{
    delete static_cast<source_instance*>(data);
}

void update(void* data, obs_data_t* settings)
{
    auto* instance = static_cast<source_instance*>(data);
    // Without a renderer the new values go nowhere; the plug-in is not searched for again here.
    if (instance->renderer)
        instance->renderer->set_values(qel_obs_read_settings(instance->config, settings));
}

void get_defaults(void* type_data, obs_data_t* settings)
{
    qel_obs_set_defaults(config_of(type_data), settings);
}

obs_properties_t* get_properties(void* /*data*/, void* type_data)
{
    return qel_obs_make_properties(config_of(type_data));
}

void set_showing(void* data, bool showing)
{
    auto* instance = static_cast<source_instance*>(data);
    if (instance->renderer)
        instance->renderer->set_showing(showing);
}

} // namespace

void* qel_obs_source_create(const qel_obs_config& config, obs_data_t* settings, obs_source_t* source)
{
    // Nothing may leave a callback as an exception: whatever fails leaves an empty source and
    // a line in the log.
    try {
        auto instance = std::make_unique<source_instance>(source_instance{config, source, {}, nullptr});
        try {
            instance->renderer = std::make_unique<qel_obs_renderer>(
                config, plugin_of(config), qel_obs_read_settings(config, settings), hand_frame,
                instance.get(), obs_get_video_frame_time);
        } catch (const std::exception& failure) {
            qel_obs_log(config, std::string("the source stays empty: ") + failure.what());
        }
        return instance.release();
    } catch (const std::exception& failure) {
        qel_obs_log(config, std::string("no source: ") + failure.what());
        return nullptr;
    }
}

obs_source_info qel_obs_source_info(const qel_obs_config& config)
{
    obs_source_info info{};
    info.id = config.source_id;
    info.type = OBS_SOURCE_TYPE_INPUT;
    info.output_flags = OBS_SOURCE_ASYNC_VIDEO;
    info.get_name = get_name;
    info.create = create;
    info.destroy = destroy;
    info.update = update;
    // The variants that receive type_data, which is how callbacks shared by all configs learn
    // which one is meant.
    info.get_defaults2 = get_defaults;
    info.get_properties2 = get_properties;
    info.show = [](void* data) { set_showing(data, true); };
    info.hide = [](void* data) { set_showing(data, false); };
    info.type_data = const_cast<qel_obs_config*>(&config);
    info.icon_type = OBS_ICON_TYPE_CUSTOM;
    return info;
}
