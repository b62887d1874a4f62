/*
 * Builds the default plug-in path from the running executable's folder, read from /proc/self/exe,
 * or from the current folder when that link cannot be read.
 */
#include "plugin_location.h"

#include <filesystem>
#include <system_error>

std::string qel_default_plugin_path()
{
    std::error_code failed;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", failed);
    const std::filesystem::path dir = failed ? std::filesystem::path(".") : exe.parent_path();
    const std::filesystem::path candidates[] = {
        dir / ".." / "plugins" / qel_tunnel_plugin_file,
        dir / ".." / "lib" / "qel" / "plugins" / qel_tunnel_plugin_file,
    };
    for (const auto& candidate : candidates)
        if (std::filesystem::is_regular_file(candidate, failed))
            return candidate.lexically_normal().string();
    return candidates[0].lexically_normal().string();
}
