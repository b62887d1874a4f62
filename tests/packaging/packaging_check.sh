#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The project as its users get it: installed to a prefix, extended by an out-of-tree plug-in,
# packaged for Debian. One step a run, as ctest calls it:
#   packaging_check.sh STEP
# with BUILD_DIR (the configured and built tree), SOURCE_DIR, STAGE (a scratch folder of
# these tests), CXX_COMPILER, GENERATOR, NM, THIRD_PARTY and LIBRARY_ARCH (the multiarch
# folder name, as OBS's plug-in folder has it) in the environment (and SANITIZE_FLAGS in a
# sanitized tree), and for chroot CHROOT_CACHE (where the bare root is kept). Steps: install,
# example, list, example-run, guide, help, deb, chroot, half-install.
set -euo pipefail
step="$1"
prefix="$STAGE/prefix"
quad_build="$STAGE/quad-build"
plugins="$STAGE/plugin-folder"
host="$prefix/bin/qel-host"
# Nothing of the caller's search path may leak into what is checked here.
unset QEL_PLUGIN_PATH

fail() { echo "FAILED: $*" >&2; exit 1; }
# What this machine cannot do for a step: ctest shows it skipped (SKIP_RETURN_CODE).
skip() { echo "SKIPPED: $*" >&2; exit 77; }
# log_end LOG LINES: a log's last LINES lines, after the sanitizer runtime's own lines anywhere
# in it (a report or the runtime's crash, which the test command looks for in a failed test's
# output to run it again, may be far above the end).
log_end() {
  grep -E '==[0-9]+==(ERROR|.*Sanitizer has encountered)' "$1" >&2 || true
  tail -"$2" "$1" >&2
}
# has TEXT WHERE: TEXT (a fixed string) occurs in the file WHERE.
has() { grep -qF -- "$1" "$2" || { echo "--- $2:" >&2; cat "$2" >&2; fail "'$1' not in $2"; }; }
# The dynamic symbols a shared object defines, one a line, sorted.
exported() { "$NM" -D --defined-only "$1" | awk '{print $3}' | sort; }
expected_exports="$(printf '%s\n' create_new_module destroy_module get_num_modules)"
frei0r_exports="$(printf '%s\n' f0r_construct f0r_deinit f0r_destruct f0r_get_param_info f0r_get_param_value \
  f0r_get_plugin_info f0r_init f0r_set_param_value f0r_update f0r_update2)"
obs_exports="$(printf '%s\n' obs_module_description obs_module_free_locale obs_module_get_string obs_module_load \
  obs_module_set_locale obs_module_set_pointer obs_module_ver)"
obs_plugin="lib/${LIBRARY_ARCH:+$LIBRARY_ARCH/}obs-plugins/qel-tunnel.so"
# obs_source PREFIX: the OBS source installed under PREFIX exports OBS's module entry points
# only, and the qel plug-in it shows lies where it looks for it, beside its own folder.
obs_source() {
  [[ "$(exported "$1/$obs_plugin")" == "$obs_exports" ]] \
    || fail "the OBS source $1/$obs_plugin exports more or less than OBS's module entry points"
  [[ -f "$(dirname "$1/$obs_plugin")/../../qel/plugins/render.dorvalen.tunnel.so" ]] \
    || fail "the qel plug-in is not at ../../qel/plugins beside $1/$obs_plugin, where the OBS source looks"
  has 'SourceName="Tunnel"' "$1/share/obs/obs-plugins/qel-tunnel/locale/en-US.ini"
}
# A frei0r host, run on what is checked. In a sanitized tree the bridges carry the sanitizer
# runtime, which the host (built without it) gets preloaded; the host's own leaks are not ours.
frei0r_host() {
  if [[ -n "${CLIENT_PRELOAD:-}" ]]; then
    LD_PRELOAD="$CLIENT_PRELOAD" ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0 "$@"
  else
    "$@"
  fi
}
# third_party [--frei0r FOLDER] -- PROGRAM ARGS...: a program not ours, its plug-in scans
# confined (frei0r to FOLDER) and given a time limit, by THIRD_PARTY (qel_third_party_run, see
# tests/support/third_party_program.h).
third_party() { "$THIRD_PARTY" --private "$STAGE-third-party-$step" "$@"; }
# flight FREI0R_DIR NAME OUT: ffmpeg's frei0r_src as docs/BRIDGES.md has it, small and short, into
# OUT (an mp4), then its first and last frames as OUT.first.png and OUT.last.png, which differ.
flight() {
  frei0r_host third_party --frei0r "$1" -- ffmpeg -v error -y -f lavfi \
    -i "frei0r_src=size=64x64:framerate=10:filter_name=$2:filter_params=" -t 1 "$3" \
    || fail "ffmpeg could not render $2 from $1"
  third_party -- ffmpeg -v error -y -i "$3" -vf "select=eq(n\\,0)" -frames:v 1 "$3.first.png"
  third_party -- ffmpeg -v error -y -i "$3" -vf "select=eq(n\\,9)" -frames:v 1 "$3.last.png"
  [[ -s "$3.first.png" && -s "$3.last.png" ]] || fail "$3 does not hold 10 frames"
  ! cmp -s "$3.first.png" "$3.last.png" || fail "$2 drew the same first and last frame"
}

installed_files=(
  bin/qel-host
  lib/qel/plugins/render.dorvalen.tunnel.so
  include/qel/qel_module.h
  include/qel/qel_module_descriptor.h
  include/qel/qel_param.h
  include/qel/qel_plugin.h
  include/qel/qel_text.h
  include/qel/qel_texture.h
  include/qel/qel_vec3.h
  include/qel/qel_mat4.h
  include/qel/qel_spline_path.h
  lib/libqel_framework.a
  lib/libqel_math.a
  lib/cmake/qel/qelConfig.cmake
  lib/cmake/qel/qelConfigVersion.cmake
  lib/cmake/qel/qelTargets.cmake
  lib/cmake/qel/QelPlugin.cmake
  lib/cmake/qel/qel_plugin_exports.map
  lib/cmake/qel/frei0r_entry_points.cpp
  lib/cmake/qel/frei0r_exports.map
  lib/cmake/qel/qel_frei0r_bridge_config.h.in
  lib/cmake/qel/qel_obs_source_config.h.in
  lib/frei0r-1/qel_tunnel.so
  lib/frei0r-1/qel_tunnel_fx.so
  lib/frei0r-1/qel_tunnel_gen.so
  lib/libqel_hosting.a
  lib/libqel_headless_gl.a
  lib/libqel_frei0r_bridge.a
  include/qel/hosting/qel_hosting.h
  include/qel/frei0r/bridge_config.h
  "$obs_plugin"
  share/obs/obs-plugins/qel-tunnel/locale/en-US.ini
  lib/libqel_obs_source.a
  include/qel/obs/source_config.h
  lib/cmake/qel/obs_module_entry.cpp
  lib/cmake/qel/obs_exports.map
  lib/cmake/qel/obs-en-US.ini
  share/doc/qel/README.md
  share/doc/qel/docs/demo-sheet.png
  share/doc/qel/docs/bench-chart.svg
  share/doc/qel/docs/QEL-HOST.md
  share/doc/qel/docs/RELIABILITY.md
  share/doc/qel/docs/CHECK.md
  share/doc/qel/docs/BRIDGES.md
  share/doc/qel/docs/INSTALL.md
  share/doc/qel/docs/BENCHMARKS.md
  share/doc/qel/docs/ARCHITECTURE.md
  share/doc/qel/docs/PLUGIN-GUIDE.md
  share/doc/qel/copyright
  share/doc/qel/examples/quad_module/CMakeLists.txt
  share/doc/qel/examples/quad_module/quad_module.cpp
  share/doc/qel-dev/copyright
  share/doc/qel-obs/copyright
  share/man/man1/qel-host.1.gz
  share/kdenlive/effects/frei0r_qel_tunnel_fx.xml
  share/kdenlive/generators/frei0r_qel_tunnel.xml
  share/shotcut/qml/filters/qel_tunnel_fx/meta.qml
  share/shotcut/qml/filters/qel_tunnel_fx/ui.qml
  share/shotcut/qml/filters/qel_tunnel_gen/meta.qml
  share/shotcut/qml/filters/qel_tunnel_gen/ui.qml
  share/qel/editors/qel_tunnel.mlt
  share/qel/editors/qel_tunnel_fx_filters.xml
)
# What the development package holds of the install (paths starting so): everything else is
# the runtime package's.
dev_parts='^(include/|lib/lib[^/]*\.a$|lib/cmake/|share/doc/qel-dev/|share/doc/qel/docs/PLUGIN-GUIDE\.md$|share/doc/qel/examples/)'
# ...and what the OBS source's package holds.
obs_parts="^(${obs_plugin//./\\.}\$|share/obs/|share/doc/qel-obs/)"
# package_of FILE: the package (runtime, dev or obs) that holds an installed file.
package_of() {
  if [[ "$1" =~ $obs_parts ]]; then echo obs; elif [[ "$1" =~ $dev_parts ]]; then echo dev; else echo runtime; fi
}
# earlier_version VERSION: a version of an earlier build than VERSION, by the packages' rule
# (one commit fewer), or just before VERSION for one without a commit count.
earlier_version() {
  if [[ "$1" =~ ^(.*\+)([0-9]+)\.g[0-9a-f]+$ && "${BASH_REMATCH[2]}" -gt 0 ]]; then
    echo "${BASH_REMATCH[1]}$((BASH_REMATCH[2] - 1)).g0000000"
  else
    echo "$1~earlier"
  fi
}
# repack DEB VERSION OUT: DEB as the same files of another version (its own and the exact
# version it depends on), into OUT.
repack() {
  local unpacked="$3.unpacked" own
  own="$(dpkg-deb -f "$1" Version)"
  rm -rf "$unpacked"
  dpkg-deb -R "$1" "$unpacked"
  sed -i -e "s/^Version: .*/Version: $2/" -e "s/(= $own)/(= $2)/g" "$unpacked/DEBIAN/control"
  dpkg-deb --root-owner-group -b "$unpacked" "$3" >/dev/null
  rm -rf "$unpacked"
}

case "$step" in
install)
  rm -rf "$STAGE"
  mkdir -p "$STAGE"
  cmake --install "$BUILD_DIR" --prefix "$prefix" >"$STAGE/install.log"
  for file in "${installed_files[@]}"; do
    [[ -f "$prefix/$file" ]] || fail "the install lacks $file"
  done
  [[ "$(exported "$prefix/lib/qel/plugins/render.dorvalen.tunnel.so")" == "$expected_exports" ]] \
    || fail "the installed tunnel plug-in exports more or less than its three entry points"
  # Every file the installed README and its pages link to (a relative link, images too, an
  # anchor left off) is installed where the link points.
  for page in "$prefix/share/doc/qel/README.md" "$prefix"/share/doc/qel/docs/*.md; do
    while read -r link; do
      [[ -e "$(dirname "$page")/$link" ]] \
        || fail "the installed ${page#"$prefix/"} links $link, which is not installed"
    done < <(grep -oE '\]\([^)#:]+[)#]' "$page" | sed -E 's/^\]\((.*).$/\1/')
  done
  # Installed, qel-host finds its own plug-in with no option naming it, wherever it runs from.
  mkdir -p "$STAGE/run"
  (cd "$STAGE/run" && "$host" render --frames 2 --size 48x48 >"$STAGE/render.log")
  [[ -s "$STAGE/run/out/frame-0000.png" && -s "$STAGE/run/out/frame-0001.png" ]] \
    || fail "the installed qel-host rendered no frames into out/"
  (cd "$STAGE/run" && "$host" info >"$STAGE/info.log")
  has "plug-in $prefix/lib/qel/plugins/render.dorvalen.tunnel.so" "$STAGE/info.log"
  # The frei0r bridges: their entry points only, and the installed source finds the installed
  # qel plug-in beside its own folder.
  for bridge in qel_tunnel qel_tunnel_fx qel_tunnel_gen; do
    [[ "$(exported "$prefix/lib/frei0r-1/$bridge.so")" == "$frei0r_exports" ]] \
      || fail "the installed $bridge.so exports more or less than the f0r_* entry points"
  done
  flight "$prefix/lib/frei0r-1" qel_tunnel "$STAGE/run/tunnel.mp4"
  obs_source "$prefix"
  # The licence: the CMake package names it, and the copyright file carries LICENSE's terms.
  has 'set(qel_LICENSE "MIT")' "$prefix/lib/cmake/qel/qelConfig.cmake"
  sed -n '/^Permission is hereby granted/,$p' "$SOURCE_DIR/LICENSE" | sed 's/^$/./; s/^/ /' >"$STAGE/terms"
  sed -n '/^ Permission is hereby granted/,$p' "$prefix/share/doc/qel/copyright" | cmp -s - "$STAGE/terms" \
    || fail "the installed copyright file does not end with LICENSE's terms"
  ;;

example)
  # Against the installed package only: no path into this build tree.
  rm -rf "$quad_build"
  sanitize=()
  if [[ -n "${SANITIZE_FLAGS:-}" ]]; then
    sanitize=(-DCMAKE_CXX_FLAGS="$SANITIZE_FLAGS" -DCMAKE_MODULE_LINKER_FLAGS="$SANITIZE_FLAGS")
  fi
  cmake -S "$SOURCE_DIR/examples/quad_module" -B "$quad_build" -G "$GENERATOR" \
    -DCMAKE_CXX_COMPILER="$CXX_COMPILER" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF "${sanitize[@]}" >"$STAGE/quad-configure.log"
  has "qel_DIR:PATH=$prefix/lib/cmake/qel" "$quad_build/CMakeCache.txt"
  cmake --build "$quad_build" >"$STAGE/quad-build.log"
  module="$quad_build/render.example.quad.so"
  [[ -f "$module" ]] || fail "the example's module is not $module"
  [[ ! -e "$quad_build/librender.example.quad.so" ]] || fail "the example's module has a lib prefix"
  [[ "$(exported "$module")" == "$expected_exports" ]] \
    || fail "the example exports more or less than the three entry points: $(exported "$module" | tr '\n' ' ')"
  # Its frei0r build, from the one more call in its CMakeLists.txt.
  [[ -f "$quad_build/qel_quad.so" ]] || fail "the example's frei0r bridge is not $quad_build/qel_quad.so"
  [[ "$(exported "$quad_build/qel_quad.so")" == "$frei0r_exports" ]] \
    || fail "the example's bridge exports more or less than the f0r_* entry points"
  # Its OBS source, from one more call, and that source's locale texts.
  [[ "$(exported "$quad_build/qel-quad.so")" == "$obs_exports" ]] \
    || fail "the example's OBS source is not $quad_build/qel-quad.so, or exports more than OBS's entry points"
  has 'SourceName="Example quad"' "$quad_build/quad_obs_data/locale/en-US.ini"
  ;;

list)
  # A plug-in folder as users make them: two plug-ins, and what does not belong there.
  rm -rf "$plugins"
  mkdir -p "$plugins"
  cp "$prefix/lib/qel/plugins/render.dorvalen.tunnel.so" "$quad_build/render.example.quad.so" "$plugins/"
  echo "not a plug-in" >"$plugins/notes.txt"
  # What a build folder holds beside its plug-in: passed over, not reported.
  echo "# CMake's cache" >"$plugins/CMakeCache.txt"
  mkdir -p "$plugins/CMakeFiles"
  echo "text under a plug-in's name" >"$plugins/render.fake.so"
  ln -s "$plugins/gone.so" "$plugins/render.gone.so"
  status=0
  "$host" list --plugin-dir "$plugins" >"$STAGE/list.out" 2>"$STAGE/list.err" || status=$?
  [[ $status -eq 0 ]] || fail "list ended with $status although only some files are foreign"
  has "  $plugins  (--plugin-dir)" "$STAGE/list.out"
  has "  $prefix/lib/qel/plugins  (qel-host's own)" "$STAGE/list.out"
  has "render.example.quad  $plugins/render.example.quad.so" "$STAGE/list.out"
  has "renderers;example;quad" "$STAGE/list.out"
  has "renders a coloured square that follows position" "$STAGE/list.out"
  has "render.dorvalen.tunnel  $plugins/render.dorvalen.tunnel.so" "$STAGE/list.out"
  has "renderers;dorvalen;tunnel" "$STAGE/list.out"
  # The installed tunnel is listed too, marked as not the one a name picks.
  has "render.dorvalen.tunnel  $prefix/lib/qel/plugins/render.dorvalen.tunnel.so  (not picked by name: --plugin render.dorvalen.tunnel loads $plugins/render.dorvalen.tunnel.so)" "$STAGE/list.out"
  # The shared objects that are no plug-ins are counted in one line, and named with --all.
  has "3 plug-ins found, 2 shared objects that are no plug-ins passed over (--all names them), 3 other files passed over (not shared objects)" \
    "$STAGE/list.out"
  for foreign in render.fake.so render.gone.so; do
    ! grep -qF "$foreign" "$STAGE/list.err" || fail "list named $foreign without --all"
  done
  "$host" list --all --plugin-dir "$plugins" >"$STAGE/list-all.out" 2>"$STAGE/list-all.err"
  has "3 plug-ins found, 2 files skipped (see the messages above), 3 other files passed over (not shared objects)" \
    "$STAGE/list-all.out"
  for foreign in render.fake.so render.gone.so; do
    has "skipped $plugins/$foreign:" "$STAGE/list-all.err"
  done
  for other in notes.txt CMakeCache.txt CMakeFiles; do
    ! grep -qF "$other" "$STAGE/list-all.err" || fail "list reported $other, which is no shared object"
  done
  # The same folder through QEL_PLUGIN_PATH, behind an empty entry and a missing folder.
  QEL_PLUGIN_PATH="::$STAGE/missing:$plugins" "$host" list >"$STAGE/list-env.out" 2>"$STAGE/list-env.err"
  has "  $plugins  (QEL_PLUGIN_PATH)" "$STAGE/list-env.out"
  has "render.example.quad  $plugins/render.example.quad.so" "$STAGE/list-env.out"
  has "skipped folder $STAGE/missing (QEL_PLUGIN_PATH)" "$STAGE/list-env.err"
  ;;

example-run)
  # info and render reach the example by name through the search path.
  QEL_PLUGIN_PATH="$plugins" "$host" info --type-codes render.example.quad >"$STAGE/quad-info.out"
  has "plug-in $plugins/render.example.quad.so" "$STAGE/quad-info.out"
  has "module_path     renderers;example;quad" "$STAGE/quad-info.out"
  has "position             float    6     1:61 (module: 0)" "$STAGE/quad-info.out"
  for position in 0 1.5; do
    rm -rf "$STAGE/quad-$position"
    "$host" render --plugin-dir "$plugins" --plugin render.example.quad.so --frames 1 --size 64x64 \
      --position "$position" --out "$STAGE/quad-$position" >/dev/null
    [[ -s "$STAGE/quad-$position/frame-0000.png" ]] || fail "no frame of the example at position $position"
  done
  # The square follows position: two positions, two pictures.
  ! cmp -s "$STAGE/quad-0/frame-0000.png" "$STAGE/quad-1.5/frame-0000.png" \
    || fail "the example drew the same picture at positions 0 and 1.5"
  status=0
  "$host" info --plugin-dir "$plugins" render.not.there 2>"$STAGE/missing.err" || status=$?
  [[ $status -eq 1 ]] || fail "info of a missing name ended with $status, not 1"
  has "no plug-in render.not.there in the search path ($plugins, $prefix/lib/qel/plugins)" "$STAGE/missing.err"
  # The example through ffmpeg, its bridge finding the module through QEL_PLUGIN_PATH.
  QEL_PLUGIN_PATH="$plugins" flight "$quad_build" qel_quad "$STAGE/quad.mp4"
  ;;

guide)
  # Every command of the installed guide's sh blocks, as written, one after another, in a
  # folder that holds a copy of the example, with the installed package where the guide says
  # a prefix goes (CMAKE_PREFIX_PATH, PATH). A sanitized tree's example gets its flags the
  # way CMake takes them from the environment.
  guide="$prefix/share/doc/qel/docs/PLUGIN-GUIDE.md"
  work="$STAGE/guide"
  rm -rf "$work"
  mkdir -p "$work/examples"
  example_source="$SOURCE_DIR/examples/quad_module"
  for installed in "$prefix"/share/doc/*/examples/quad_module; do
    [[ -d "$installed" ]] && example_source="$installed"
  done
  cp -r "$example_source" "$work/examples/quad_module"
  mapfile -t commands < <(awk '/^```sh$/ { inside = 1; next } /^```/ { inside = 0 } inside && NF' "$guide")
  [[ ${#commands[@]} -ge 6 ]] || fail "the guide has only ${#commands[@]} commands: ${commands[*]}"
  for command in "${commands[@]}"; do
    echo "+ $command" >>"$work/commands.log"
    (cd "$work" && PATH="$prefix/bin:$PATH" CMAKE_PREFIX_PATH="$prefix" CXX="$CXX_COMPILER" CMAKE_GENERATOR="$GENERATOR" \
      CXXFLAGS="${SANITIZE_FLAGS:-}" LDFLAGS="${SANITIZE_FLAGS:-}" bash -euo pipefail -c "$command") \
      >>"$work/commands.log" 2>&1 || { log_end "$work/commands.log" 40; fail "the guide's command failed: $command"; }
  done
  has "qel_DIR:PATH=$prefix/lib/cmake/qel" "$work/build-quad/CMakeCache.txt"
  for made in build-quad/render.example.quad.so quad.png quad-in-tunnel.png check.xml; do
    [[ -s "$work/$made" ]] || fail "the guide's commands made no $made"
  done
  has "renderers;example;quad" "$work/commands.log"
  ! cmp -s "$work/quad.png" "$work/quad-in-tunnel.png" || fail "the example drew the same alone and as the tunnel's child"
  ;;

help)
  built_host="$BUILD_DIR/host/qel-host"
  man_page="$BUILD_DIR/man/qel-host.1"
  "$built_host" --help >"$STAGE-top.help"
  mapfile -t commands < <(sed -n '/^Commands:/,/^$/p' "$STAGE-top.help" | sed -n 's/^  \([a-z][a-z]*\) .*/\1/p')
  [[ ${#commands[@]} -ge 4 ]] || fail "the top-level help names ${#commands[@]} commands: ${commands[*]}"
  has ".SH DESCRIPTION" "$man_page"
  for command in "${commands[@]}"; do
    "$built_host" "$command" --help >"$STAGE-$command.help" || fail "qel-host $command --help failed"
    has "usage: qel-host $command" "$STAGE-$command.help"
    has ".SS $command" "$man_page"
    # Every option of the help is in the man page, hyphens escaped as roff has them.
    while read -r option; do
      has "$(sed 's/-/\\-/g' <<<"$option")" "$man_page"
    done < <(grep -oE '^  --[a-z0-9-]+' "$STAGE-$command.help" | sed 's/^ *//')
  done
  # Every option of every command that takes a value states its default ("--name VALUE  ...";
  # a flag, "--name  ...", is off unless given).
  for command in "${commands[@]}"; do
    awk -v command="$command" '
      function check() { if (option != "" && valued && entry !~ /default/) { print command ": " option " states no default"; bad = 1 } }
      /^  -/ { check(); option = $1; entry = $0; valued = ($0 ~ /^  -[-a-z0-9]+ [^ -]/); next }
      /^                       / && option != "" { entry = entry $0; next }
      { check(); option = "" }
      END { check(); exit bad }' "$STAGE-$command.help" || fail "an option of $command has no default in its help"
  done
  # The synopsis has each command's usage line; examples and files have their sections.
  for text in ".B qel\\-host info" "[options] [PLUGIN]" ".SH EXAMPLES" ".SH FILES" "foobar.txt" "QEL_PLUGIN_PATH" \
    "qel\\-host render \\-\\-frames 60 \\-\\-size 1024x1024"; do
    has "$text" "$man_page"
  done
  gzip -dc "$BUILD_DIR/man/qel-host.1.gz" | cmp -s - "$man_page" || fail "the compressed man page differs from qel-host.1"
  ;;

deb)
  deb_dir="$STAGE-deb"
  rm -rf "$deb_dir"
  (cd "$BUILD_DIR" && cpack -G DEB -B "$deb_dir" >"$STAGE-cpack.log")
  runtime_deb=("$deb_dir"/qel_*.deb)
  dev_deb=("$deb_dir"/qel-dev_*.deb)
  obs_deb=("$deb_dir"/qel-obs_*.deb)
  [[ -f "${runtime_deb[0]}" && -f "${dev_deb[0]}" && -f "${obs_deb[0]}" ]] \
    || fail "cpack made no qel_*.deb, qel-dev_*.deb and qel-obs_*.deb in $deb_dir"
  [[ "$(find "$deb_dir" -maxdepth 1 -name '*.deb' | wc -l)" -eq 3 ]] \
    || fail "cpack made more packages than qel, qel-dev and qel-obs: $(ls "$deb_dir"/*.deb)"
  dpkg-deb -c "${runtime_deb[0]}" | awk '{print $6}' >"$deb_dir/runtime.files"
  dpkg-deb -c "${dev_deb[0]}" | awk '{print $6}' >"$deb_dir/dev.files"
  dpkg-deb -c "${obs_deb[0]}" | awk '{print $6}' >"$deb_dir/obs.files"
  # Each installed file in its package, and in that one only.
  for file in "${installed_files[@]}"; do
    ours="$(package_of "$file")"
    has "./usr/$file" "$deb_dir/$ours.files"
    for other in runtime dev obs; do
      [[ "$other" == "$ours" ]] || ! grep -qxF "./usr/$file" "$deb_dir/$other.files" \
        || fail "$file is in the $other package too"
    done
  done
  # Every package's documentation folder holds its copyright file, in Debian's machine-readable
  # format, with the licence's terms.
  for package in qel qel-dev qel-obs; do
    dpkg-deb --fsys-tarfile "$deb_dir/${package}_"*.deb | tar -xO "./usr/share/doc/$package/copyright" \
      >"$deb_dir/$package.copyright" || fail "the $package package has no /usr/share/doc/$package/copyright"
    has "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" "$deb_dir/$package.copyright"
    has "Copyright: 2026 the render.dorvalen.tunnel developers" "$deb_dir/$package.copyright"
    has "License: MIT" "$deb_dir/$package.copyright"
    has " Permission is hereby granted, free of charge" "$deb_dir/$package.copyright"
    dpkg-deb -f "$deb_dir/${package}_"*.deb Description >"$deb_dir/$package.description"
    has "MIT" "$deb_dir/$package.description"
  done
  dpkg-deb -f "${runtime_deb[0]}" Depends >"$deb_dir/runtime.depends"
  # Declared by hand (loaded by name at run time), and found by the shared-library scan.
  for dependency in libegl-mesa0 libgl1-mesa-dri libc6 libpng16-16 libstdc++6; do
    has "$dependency" "$deb_dir/runtime.depends"
  done
  # OBS's libraries come with the OBS source's package only.
  ! grep -q 'libobs' "$deb_dir/runtime.depends" || fail "the qel package depends on OBS: $(cat "$deb_dir/runtime.depends")"
  dpkg-deb -f "${obs_deb[0]}" Depends >"$deb_dir/obs.depends"
  # The development package needs what qelConfig.cmake finds and the runtime package of its
  # version (the plug-in folder qelConfig.cmake names).
  dpkg-deb -f "${dev_deb[0]}" Depends >"$deb_dir/dev.depends"
  version="$(dpkg-deb -f "${runtime_deb[0]}" Version)"
  for dependency in "qel (= $version)" libgl-dev libopengl-dev libegl-dev libpng-dev frei0r-plugins-dev; do
    has "$dependency" "$deb_dir/dev.depends"
  done
  for dependency in "qel (= $version)" libobs0; do
    has "$dependency" "$deb_dir/obs.depends"
  done
  # Builds order: an earlier build's version is lower, so apt replaces it.
  [[ "$version" =~ ^[0-9.]+\+[0-9]+\.g[0-9a-f]+$ || ! -e "$SOURCE_DIR/.git" ]] \
    || fail "the packages' version $version does not carry the commit count of this git tree"
  dpkg --compare-versions "$version" gt "$(earlier_version "$version")" \
    || fail "version $version does not order after an earlier build's $(earlier_version "$version")"
  # The declared dependencies are real packages, all met on a machine that built the project:
  # apt, asked to install the packages (simulated, nothing changes), wants nothing else.
  apt-get install --simulate -o Debug::NoLocking=1 "${runtime_deb[0]}" "${dev_deb[0]}" "${obs_deb[0]}" \
    >"$deb_dir/apt.log" 2>&1 || { cat "$deb_dir/apt.log" >&2; fail "apt cannot install the packages"; }
  others="$(grep '^Inst ' "$deb_dir/apt.log" | grep -vE '^Inst (qel|qel-dev|qel-obs) ' || true)"
  [[ -z "$others" ]] || fail "installing the packages needs more than this build needed: $others"
  # Stripped for the package, the plug-in still exports its three entry points and only those.
  dpkg-deb -x "${runtime_deb[0]}" "$deb_dir/root"
  [[ "$(exported "$deb_dir/root/usr/lib/qel/plugins/render.dorvalen.tunnel.so")" == "$expected_exports" ]] \
    || fail "the packaged plug-in exports more or less than its three entry points"
  # The packaged qel-host, unpacked as dpkg lays it out, finds the packaged plug-in and renders.
  mkdir -p "$deb_dir/run"
  (cd "$deb_dir/run" && "$deb_dir/root/usr/bin/qel-host" render --frames 2 --size 48x48 >/dev/null)
  [[ -s "$deb_dir/run/out/frame-0001.png" ]] || fail "the packaged qel-host rendered no frames into out/"
  (cd "$deb_dir/run" && "$deb_dir/root/usr/bin/qel-host" info >"$deb_dir/info.log")
  has "plug-in $deb_dir/root/usr/lib/qel/plugins/render.dorvalen.tunnel.so" "$deb_dir/info.log"
  # The packaged frei0r bridge, where frei0r hosts look in /usr/lib/frei0r-1, finds the packaged
  # qel plug-in beside it.
  [[ "$(exported "$deb_dir/root/usr/lib/frei0r-1/qel_tunnel.so")" == "$frei0r_exports" ]] \
    || fail "the packaged frei0r bridge exports more or less than the f0r_* entry points"
  flight "$deb_dir/root/usr/lib/frei0r-1" qel_tunnel "$deb_dir/run/tunnel.mp4"
  # The packaged OBS source, where OBS looks in /usr/lib/<arch>/obs-plugins.
  dpkg-deb -x "${obs_deb[0]}" "$deb_dir/root"
  obs_source "$deb_dir/root/usr"
  ;;

chroot)
  # The packages as a user gets them: a fresh root of this machine's Debian release
  # (debootstrap, minbase), the two packages installed there by apt, which brings in their
  # dependencies, and then every command block of the installed guide run there as written,
  # in an empty folder, from the installed example's sources alone. The bare root is made once
  # and kept in CHROOT_CACHE, with what apt downloaded; each run starts from a copy of it.
  deb_dir="$STAGE-deb"
  cache="$CHROOT_CACHE"
  release="$(. /etc/os-release && echo "${VERSION_CODENAME:-}")"
  base="$cache/$release-base"
  root="$cache/$release-run"
  [[ -n "$release" ]] || skip "this machine names no Debian release in /etc/os-release"
  [[ "$(id -u)" -eq 0 ]] || skip "making and entering a root takes root's rights"
  command -v debootstrap >/dev/null || skip "debootstrap is not installed (Debian: debootstrap)"
  # in_root COMMAND...: COMMAND in the run root, with a /proc of its own (gone with it) and a
  # clean environment.
  in_root() {
    unshare --mount --pid --fork --mount-proc="$root/proc" chroot "$root" /usr/bin/env -i \
      PATH=/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin HOME=/root LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive "$@"
  }
  mkdir -p "$cache/archives"
  if [[ ! -f "$base/.qel-base-ready" ]]; then
    mirror="${DEBIAN_MIRROR:-http://deb.debian.org/debian}"
    archive_host="$(sed -E 's|^[a-z]+://([^/:]+).*|\1|' <<<"$mirror")"
    getent hosts "$archive_host" >/dev/null || skip "$archive_host (the Debian archive) cannot be reached from here, and no root is cached"
    rm -rf "$base" "$base.partial"
    debootstrap --variant=minbase "$release" "$base.partial" "$mirror" >"$cache/debootstrap.log" 2>&1 \
      || { tail -20 "$cache/debootstrap.log" >&2; fail "debootstrap could not make a $release root from $mirror"; }
    cp /etc/resolv.conf "$base.partial/etc/resolv.conf"
    root="$base.partial" in_root apt-get update >"$cache/apt-update.log" 2>&1 \
      || { tail -20 "$cache/apt-update.log" >&2; fail "apt-get update failed in the new root"; }
    touch "$base.partial/.qel-base-ready"
    mv "$base.partial" "$base"
  fi
  rm -rf "$root"
  cp -a "$base" "$root"
  cp /etc/resolv.conf "$root/etc/resolv.conf"
  cp -l "$cache/archives/"*.deb "$root/var/cache/apt/archives/" 2>/dev/null || true
  # Fresh: nothing a plug-in build needs is there before the packages bring it.
  for absent in usr/include/png.h usr/include/GL/gl.h usr/include/frei0r.h usr/bin/cmake usr/bin/g++; do
    [[ ! -e "$root/$absent" ]] || fail "the fresh root already has /$absent"
  done
  # An earlier build's qel and qel-dev first (the same files at an earlier build's version),
  # then this build's, with `apt-get install ./FILE.deb` as a user upgrades: both replaced.
  mkdir -p "$root/tmp/debs" "$root/tmp/earlier"
  cp "$deb_dir"/qel_*.deb "$deb_dir"/qel-dev_*.deb "$root/tmp/debs/"
  version="$(dpkg-deb -f "$deb_dir"/qel_*.deb Version)"
  earlier="$(earlier_version "$version")"
  debs=() earlier_debs=()
  for deb in "$root"/tmp/debs/*.deb; do
    debs+=("/tmp/debs/$(basename "$deb")")
    repack "$deb" "$earlier" "$root/tmp/earlier/$(basename "$deb")"
    earlier_debs+=("/tmp/earlier/$(basename "$deb")")
  done
  in_root apt-get install -y "${earlier_debs[@]}" >"$cache/apt-install.log" 2>&1 \
    || { tail -30 "$cache/apt-install.log" >&2; fail "apt could not install ${earlier_debs[*]} in a fresh root"; }
  in_root apt-get install -y "${debs[@]}" >>"$cache/apt-install.log" 2>&1 \
    || { tail -30 "$cache/apt-install.log" >&2; fail "apt could not install ${debs[*]} over an earlier build"; }
  for package in qel qel-dev; do
    installed="$(in_root dpkg-query -W -f '${Version}' "$package")"
    [[ "$installed" == "$version" ]] \
      || fail "after installing build $version over build $earlier, $package is at $installed"
  done
  # qel alone brings in none of OBS's libraries.
  ! in_root dpkg-query -W -f '${Status}' libobs0 2>/dev/null | grep -q 'install ok installed' \
    || fail "installing qel and qel-dev brought in OBS's libobs0"
  cp -l -n "$root/var/cache/apt/archives/"*.deb "$cache/archives/" 2>/dev/null || true
  for present in usr/include/png.h usr/include/GL/gl.h usr/include/EGL/egl.h usr/include/frei0r.h usr/bin/cmake \
    usr/bin/g++ usr/bin/qel-host usr/lib/cmake/qel/qelConfig.cmake usr/share/doc/qel/examples/quad_module/quad_module.cpp; do
    [[ -e "$root/$present" ]] || fail "installing the packages did not bring /$present"
  done
  # The guide's commands, every sh block in order, as one script that stops at the first
  # failure, in a folder holding a copy of the installed examples, as the guide says.
  guide="$root/usr/share/doc/qel/docs/PLUGIN-GUIDE.md"
  mkdir -p "$root/tmp/guide"
  in_root cp -r /usr/share/doc/qel/examples /tmp/guide/
  awk '/^```sh$/ { inside = 1; next } /^```$/ { inside = 0 } inside' "$guide" >"$root/tmp/guide-commands.sh"
  [[ -s "$root/tmp/guide-commands.sh" ]] || fail "the installed guide has no sh block"
  status=0
  in_root bash -c 'cd /tmp/guide && bash -ex /tmp/guide-commands.sh' >"$cache/guide.log" 2>&1 || status=$?
  [[ $status -eq 0 ]] || { log_end "$cache/guide.log" 40; fail "a command of the installed guide failed ($status) in the fresh root"; }
  # What the guide's commands make, made from the installed sources only.
  has "qel_DIR:PATH=/usr/lib/cmake/qel" "$root/tmp/guide/build-quad/CMakeCache.txt"
  [[ "$(exported "$root/tmp/guide/build-quad/render.example.quad.so")" == "$expected_exports" ]] \
    || fail "the example built in the fresh root exports more or less than the three entry points"
  for made in quad.png quad-in-tunnel.png check.xml; do
    [[ -s "$root/tmp/guide/$made" ]] || fail "the guide's commands made no $made in the fresh root"
  done
  has "render.example.quad" "$cache/guide.log"
  has "0 failed" "$cache/guide.log"
  ;;

half-install)
  # An install from a build folder that lacks some of what it copies (here: only the plug-in
  # built, in a scratch tree of its own) stops before copying anything, naming what is missing
  # and the command that builds it.
  tree="$STAGE-half/build"
  half_prefix="$STAGE-half/prefix"
  rm -rf "$STAGE-half"
  cmake -S "$SOURCE_DIR" -B "$tree" -G "$GENERATOR" -DCMAKE_CXX_COMPILER="$CXX_COMPILER" -DQEL_BUILD_TESTS=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$STAGE-half.log" 2>&1 || { log_end "$STAGE-half.log" 30; fail "configuring a scratch tree failed"; }
  cmake --build "$tree" --target qel_tunnel_plugin -j 2 >>"$STAGE-half.log" 2>&1 \
    || { log_end "$STAGE-half.log" 30; fail "building the plug-in alone failed"; }
  status=0
  cmake --install "$tree" --prefix "$half_prefix" >"$STAGE-half-install.log" 2>&1 || status=$?
  [[ $status -ne 0 ]] || fail "an install of a tree without qel-host and the bridges succeeded"
  tr -s ' \n' ' ' <"$STAGE-half-install.log" >"$STAGE-half-install.flat"
  for text in "this build folder lacks" "qel-host" "qel_tunnel.so" "--target qel_installable" "nothing was installed"; do
    has "$text" "$STAGE-half-install.flat"
  done
  [[ ! -e "$half_prefix" ]] || fail "the refused install still copied: $(find "$half_prefix" -type f | head -5)"
  rm -rf "$STAGE-half"
  ;;

*)
  fail "unknown step $step"
  ;;
esac
