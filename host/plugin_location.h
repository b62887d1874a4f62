// Where qel-host looks for the tunnel plug-in when no --plugin is given: beside the
// executable, wherever the current folder is.
#pragma once

#include <string>

inline constexpr char qel_tunnel_plugin_file[] = "render.dorvalen.tunnel.so";

// The first of the known places that holds the file: <exe>/../plugins (the build tree) and
// <exe>/../lib/qel/plugins (an installed tree). When none does, the build-tree place, so
// that the message about the missing file names somewhere sensible.
std::string qel_default_plugin_path();
