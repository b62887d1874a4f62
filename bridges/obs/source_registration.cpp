// SPDX-License-Identifier: MIT
#include "source_registration.h"

#include "loading/own_file.h"

#include <util/base.h>

#include <string>

bool qel_obs_register_source(const obs_source_info& info, const qel_obs_config& config, const void* own_code)
{
    // Looked up before the check because both log lines name the file; an empty result changes
    // only the logged text, not whether the source registers.
    std::string file = qel_real_file_containing(own_code);
    if (file.empty())
        file = "(a file the loader does not name)";
    // OBS knows a type's display name once a plug-in has registered it.
    if (obs_source_get_display_name(info.id) != nullptr) {
        blog(LOG_INFO,
             "[%s] not used: a source of type '%s' is registered already, by another copy of this plug-in that "
             "OBS loaded first; this copy is %s",
             config.file_name, info.id, file.c_str());
        return false;
    }
    // Has to follow the lookup above, which would otherwise find this very registration and take
    // it for another copy.
    obs_register_source(&info);
    blog(LOG_INFO, "[%s] loaded from %s", config.file_name, file.c_str());
    return true;
}
