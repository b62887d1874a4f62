// SPDX-License-Identifier: MIT
// The OBS module entry points of one source plug-in, compiled once for each: the source's
// description comes from the header qel_add_obs_source() writes for it; everything else is the
// source library's. An OBS plug-in exports these functions and nothing else.
#include "qel_obs_source_config.h"

#include "obs_source.h"
#include "source_registration.h"

#include <obs-module.h>

OBS_DECLARE_MODULE()
OBS_MODULE_USE_DEFAULT_LOCALE(QEL_OBS_MODULE_NAME, "en-US")

MODULE_EXPORT const char* obs_module_description(void)
{
    return obs_module_text("Description");
}

// Nothing can fail here: a missing plug-in or GL is found, and logged, per source. A second
// copy of this plug-in (an installed one and a build linked into the user's folder) stays
// loaded but registers nothing, and the log says which file is in use.
bool obs_module_load(void)
{
    static const obs_source_info info = qel_obs_source_info(qel_obs_this_source);
    qel_obs_register_source(info, qel_obs_this_source, reinterpret_cast<const void*>(&obs_module_load));
    return true;
}
