# SPDX-License-Identifier: MIT
# Install layout, and the component of each part (the packages they go in: the table at the end):
#   bin/qel-host, share/man/man1/qel-host.1.gz   host: made from qel-host's help texts
#   lib/qel/plugins/render.dorvalen.tunnel.so    plugin
#   lib/frei0r-1/qel_tunnel.so, qel_tunnel_fx.so, qel_tunnel_gen.so
#                             frei0r: the bridges, where frei0r hosts look
#   share/kdenlive/effects/, share/kdenlive/generators/, share/shotcut/qml/filters/qel_tunnel_fx/,
#   share/shotcut/qml/filters/qel_tunnel_gen/,
#   share/qel/editors/        editors: the editors' descriptions of the bridges, where the
#                             editors look; the source as an MLT clip, Flowblade's snippet
#   lib/<arch>/obs-plugins/qel-tunnel.so, share/obs/obs-plugins/qel-tunnel/locale/
#                             obs: the OBS Studio source where OBS looks
#                             (/usr/lib/x86_64-linux-gnu/obs-plugins from the .deb)
#   share/doc/qel/README.md, copyright, docs/    docs: the README and what it links to
#   include/qel/              framework, math and entry-point headers
#   lib/libqel_framework.a, lib/libqel_math.a
#   lib/cmake/qel/            the CMake package (find_package(qel), qel_add_plugin)
#   lib/libqel_hosting.a, libqel_headless_gl.a, libqel_frei0r_bridge.a, include/qel/hosting/,
#   include/qel/frei0r/       what qel_add_frei0r_bridge builds a bridge from
#   lib/libqel_obs_source.a, include/qel/obs/   what qel_add_obs_source builds one from
#                             sdk, all of the last five lines
#   share/doc/qel/docs/PLUGIN-GUIDE.md, share/doc/qel/examples/quad_module/,
#   share/doc/qel-dev/copyright                  guide: the guide and the sources it starts from
include(CMakePackageConfigHelpers)

set(QEL_INSTALL_PLUGIN_DIR "${CMAKE_INSTALL_LIBDIR}/qel/plugins")
set(QEL_INSTALL_CMAKE_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/qel")

set(QEL_INSTALL_FREI0R_DIR "${CMAKE_INSTALL_LIBDIR}/frei0r-1")
# OBS's own folders, which OBS reads with no setting: the plug-ins in the multiarch library
# folder, each one's data in a folder of its name.
if(CMAKE_LIBRARY_ARCHITECTURE)
  set(QEL_INSTALL_OBS_DIR "${CMAKE_INSTALL_LIBDIR}/${CMAKE_LIBRARY_ARCHITECTURE}/obs-plugins")
else()
  set(QEL_INSTALL_OBS_DIR "${CMAKE_INSTALL_LIBDIR}/obs-plugins")
endif()
set(QEL_INSTALL_OBS_DATA_DIR "${CMAKE_INSTALL_DATADIR}/obs/obs-plugins")
# The development package's own documentation folder, beside the runtime package's
# (CMAKE_INSTALL_DOCDIR, share/doc/qel): Debian wants a copyright file in each.
set(QEL_INSTALL_DEV_DOC_DIR "${CMAKE_INSTALL_DATAROOTDIR}/doc/qel-dev")

# What an install copies, built: `cmake --build build --target qel_installable` (scripts/demo.sh
# builds it) makes every file below, and an install of a tree that lacks one stops before it
# copies anything, naming what is missing and the build command.
set(QEL_INSTALLED_TARGETS qel_tunnel_plugin qel_tunnel_frei0r qel_tunnel_fx_frei0r qel_tunnel_gen_frei0r
  qel_tunnel_obs qel_framework qel_math qel_headless_gl qel_hosting qel_frei0r_bridge qel_obs_source)
if(TARGET qel_host)
  list(APPEND QEL_INSTALLED_TARGETS qel_host)
endif()
add_custom_target(qel_installable)
add_dependencies(qel_installable ${QEL_INSTALLED_TARGETS})
set(qel_install_needs "")
foreach(qel_target IN LISTS QEL_INSTALLED_TARGETS)
  list(APPEND qel_install_needs "$<TARGET_FILE:${qel_target}>")
endforeach()
if(TARGET qel_host)
  list(APPEND qel_install_needs "${PROJECT_BINARY_DIR}/man/qel-host.1.gz")
endif()
# The check runs first in every component, so a package or a whole install stops at once.
foreach(qel_component host plugin frei0r editors obs docs sdk guide)
  install(CODE "set(QEL_INSTALL_NEEDS \"${qel_install_needs}\")
set(QEL_INSTALL_BUILD_DIR \"${PROJECT_BINARY_DIR}\")
include(\"${PROJECT_SOURCE_DIR}/cmake/qel_install_check.cmake\")" COMPONENT ${qel_component})
endforeach()

# Exported as qel::<name>, the names the tree's aliases already give them, so that the same
# CMake code (cmake/QelPlugin.cmake) builds against either. Each library's header set is
# installed under include/qel, and that folder is its include path once installed.
set_target_properties(qel_exact_arithmetic PROPERTIES EXPORT_NAME exact_arithmetic)
set_target_properties(qel_entry_points PROPERTIES EXPORT_NAME entry_points)
set_target_properties(qel_framework PROPERTIES EXPORT_NAME framework)
set_target_properties(qel_math PROPERTIES EXPORT_NAME math)
set_target_properties(qel_headless_gl PROPERTIES EXPORT_NAME headless_gl)
set_target_properties(qel_hosting PROPERTIES EXPORT_NAME hosting)
set_target_properties(qel_frei0r_bridge PROPERTIES EXPORT_NAME frei0r_bridge)
set_target_properties(qel_obs_source PROPERTIES EXPORT_NAME obs_source)
# A project that links them is compiled as C++20, as their headers are written.
target_compile_features(qel_entry_points INTERFACE cxx_std_20)
foreach(exported qel_framework qel_math qel_headless_gl qel_hosting qel_frei0r_bridge qel_obs_source)
  target_compile_features(${exported} PUBLIC cxx_std_20)
endforeach()
install(TARGETS qel_exact_arithmetic qel_entry_points qel_framework qel_math EXPORT qelTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT sdk
  FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/qel COMPONENT sdk)
install(TARGETS qel_headless_gl qel_hosting EXPORT qelTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT sdk
  FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/qel/hosting COMPONENT sdk)
install(TARGETS qel_frei0r_bridge EXPORT qelTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT sdk
  FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/qel/frei0r COMPONENT sdk)
install(TARGETS qel_obs_source EXPORT qelTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT sdk
  FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/qel/obs COMPONENT sdk)
install(EXPORT qelTargets NAMESPACE qel:: DESTINATION ${QEL_INSTALL_CMAKE_DIR} COMPONENT sdk)

install(TARGETS qel_tunnel_frei0r qel_tunnel_fx_frei0r qel_tunnel_gen_frei0r
  LIBRARY DESTINATION ${QEL_INSTALL_FREI0R_DIR} COMPONENT frei0r)
# Kdenlive and Shotcut read their descriptions only from their own share folders (Shotcut no
# per-user one), so the package puts them there; Flowblade reads only its own filters.xml, which
# no other package may edit: its snippet goes beside the MLT clip for the user to paste.
set(qel_editor_files ${PROJECT_SOURCE_DIR}/bridges/frei0r/editors)
install(FILES ${qel_editor_files}/kdenlive/effects/frei0r_qel_tunnel_fx.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/kdenlive/effects COMPONENT editors)
install(FILES ${qel_editor_files}/kdenlive/generators/frei0r_qel_tunnel.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/kdenlive/generators COMPONENT editors)
install(FILES ${qel_editor_files}/shotcut/qel_tunnel_fx/meta.qml ${qel_editor_files}/shotcut/qel_tunnel_fx/ui.qml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/shotcut/qml/filters/qel_tunnel_fx COMPONENT editors)
# Shotcut offers no way to add a source (its Open Other list is its own): the source comes as
# the generator filter, put on a colour clip.
install(FILES ${qel_editor_files}/shotcut/qel_tunnel_gen/meta.qml ${qel_editor_files}/shotcut/qel_tunnel_gen/ui.qml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/shotcut/qml/filters/qel_tunnel_gen COMPONENT editors)
install(FILES ${qel_editor_files}/mlt/qel_tunnel.mlt ${qel_editor_files}/flowblade/qel_tunnel_fx_filters.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/qel/editors COMPONENT editors)

install(TARGETS qel_tunnel_obs LIBRARY DESTINATION ${QEL_INSTALL_OBS_DIR} COMPONENT obs)
get_target_property(qel_tunnel_obs_data qel_tunnel_obs QEL_OBS_DATA_DIR)
get_target_property(qel_tunnel_obs_name qel_tunnel_obs OUTPUT_NAME)
install(DIRECTORY ${qel_tunnel_obs_data}/ DESTINATION ${QEL_INSTALL_OBS_DATA_DIR}/${qel_tunnel_obs_name}
  COMPONENT obs)

install(TARGETS qel_tunnel_plugin LIBRARY DESTINATION ${QEL_INSTALL_PLUGIN_DIR} COMPONENT plugin)
if(TARGET qel_host)
  install(TARGETS qel_host RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT host)
  # The man page is qel-host's own help texts, written whenever qel-host is built.
  set(QEL_MAN_PAGE ${PROJECT_BINARY_DIR}/man/qel-host.1)
  add_custom_command(OUTPUT ${QEL_MAN_PAGE} ${QEL_MAN_PAGE}.gz
    COMMAND ${CMAKE_COMMAND} -DQEL_HOST=$<TARGET_FILE:qel_host> -DOUT=${QEL_MAN_PAGE}
      -DVERSION=${PROJECT_VERSION} -P ${PROJECT_SOURCE_DIR}/cmake/qel_man_page.cmake
    DEPENDS qel_host ${PROJECT_SOURCE_DIR}/cmake/qel_man_page.cmake
    COMMENT "Writing the qel-host man page from its help texts"
    VERBATIM)
  add_custom_target(qel_man_page ALL DEPENDS ${QEL_MAN_PAGE} ${QEL_MAN_PAGE}.gz)
  add_dependencies(qel_installable qel_man_page)
  install(FILES ${QEL_MAN_PAGE}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT host)
endif()

# The licence, for find_package(qel) callers: qel_LICENSE is its SPDX identifier.
set(QEL_LICENSE MIT)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/qelConfig.cmake.in
  ${PROJECT_BINARY_DIR}/qelConfig.cmake
  INSTALL_DESTINATION ${QEL_INSTALL_CMAKE_DIR}
  PATH_VARS QEL_INSTALL_PLUGIN_DIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/qelConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/qelConfig.cmake
  ${PROJECT_BINARY_DIR}/qelConfigVersion.cmake
  ${PROJECT_SOURCE_DIR}/cmake/QelPlugin.cmake
  ${PROJECT_SOURCE_DIR}/cmake/qel_plugin_exports.map
  ${PROJECT_SOURCE_DIR}/bridges/frei0r/frei0r_entry_points.cpp
  ${PROJECT_SOURCE_DIR}/bridges/frei0r/frei0r_exports.map
  ${PROJECT_SOURCE_DIR}/bridges/obs/obs_module_entry.cpp
  ${PROJECT_SOURCE_DIR}/bridges/obs/obs_exports.map
  ${PROJECT_SOURCE_DIR}/bridges/frei0r/qel_frei0r_bridge_config.h.in
  ${PROJECT_SOURCE_DIR}/bridges/obs/qel_obs_source_config.h.in
  DESTINATION ${QEL_INSTALL_CMAKE_DIR} COMPONENT sdk)
install(FILES ${PROJECT_SOURCE_DIR}/bridges/obs/data/locale/en-US.ini
  DESTINATION ${QEL_INSTALL_CMAKE_DIR} RENAME obs-en-US.ini COMPONENT sdk)

# The Debian copyright file (machine-readable format), made from LICENSE, in each package's
# documentation folder.
include(${PROJECT_SOURCE_DIR}/cmake/qel_debian_copyright.cmake)
qel_debian_copyright(${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_BINARY_DIR}/debian/copyright)
install(FILES ${PROJECT_BINARY_DIR}/debian/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT docs)
install(FILES ${PROJECT_BINARY_DIR}/debian/copyright DESTINATION ${QEL_INSTALL_DEV_DOC_DIR} COMPONENT guide)
install(FILES ${PROJECT_BINARY_DIR}/debian/copyright DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/qel-obs COMPONENT obs)

install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT docs)
# What the README links to (the pages under docs/ and their pictures), at the same relative
# paths, so that its links and theirs work installed too (the guide's once the development
# package is there).
install(FILES
  ${PROJECT_SOURCE_DIR}/docs/demo-sheet.png
  ${PROJECT_SOURCE_DIR}/docs/bench-chart.svg
  ${PROJECT_SOURCE_DIR}/docs/QEL-HOST.md
  ${PROJECT_SOURCE_DIR}/docs/RELIABILITY.md
  ${PROJECT_SOURCE_DIR}/docs/CHECK.md
  ${PROJECT_SOURCE_DIR}/docs/BRIDGES.md
  ${PROJECT_SOURCE_DIR}/docs/INSTALL.md
  ${PROJECT_SOURCE_DIR}/docs/BENCHMARKS.md
  ${PROJECT_SOURCE_DIR}/docs/obs-beside-qel-host.png
  ${PROJECT_SOURCE_DIR}/docs/editors-beside-qel-host.png
  ${PROJECT_SOURCE_DIR}/docs/ARCHITECTURE.md
  DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs COMPONENT docs)
install(FILES ${PROJECT_SOURCE_DIR}/docs/PLUGIN-GUIDE.md DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs COMPONENT guide)
# The guide's first step, as it names it: examples/quad_module beside docs/.
install(FILES
  ${PROJECT_SOURCE_DIR}/examples/quad_module/CMakeLists.txt
  ${PROJECT_SOURCE_DIR}/examples/quad_module/quad_module.cpp
  DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples/quad_module COMPONENT guide)

# Debian packages: cpack -G DEB in the build folder makes one per package of the table below.
#   qel       what runs: qel-host, the plug-in, the frei0r bridges and the editors'
#             descriptions of them, the man page, the README and the pages it links to.
#   qel-obs   the OBS Studio source, apart so that qel alone brings in none of OBS's
#             libraries (as Debian packages OBS plug-ins).
#   qel-dev   what builds a plug-in, a bridge or an OBS source: headers, static libraries, the
#             CMake package (qel_add_plugin, qel_add_frei0r_bridge, qel_add_obs_source), the
#             guide and the example's sources. Its dependencies are what find_package(qel)
#             finds (qelConfig.cmake).
#
# Every install component is in this table; configuring fails on one that is not, so that no
# part of the install falls out of the packages.
#   component   package
set(QEL_PACKAGE_OF_COMPONENT
    host        runtime
    plugin      runtime
    frei0r      runtime
    editors     runtime
    obs         obs
    docs        runtime
    sdk         development
    guide       development
)

# The packages' version orders the builds, so that apt replaces an earlier build's packages:
# the project's version, then the count of commits since the last tag (since the first commit
# while there is none) and the commit, as 0.1.0+412.g1a2b3c4. A tree without git history has
# the project's version alone. Configuring again after each commit keeps it current.
set(QEL_PACKAGE_VERSION "${PROJECT_VERSION}")
find_package(Git QUIET)
if(GIT_FOUND)
  execute_process(COMMAND "${GIT_EXECUTABLE}" describe --tags --long --abbrev=7
    WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}" OUTPUT_VARIABLE qel_describe ERROR_QUIET
    OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE qel_describe_status)
  if(qel_describe_status EQUAL 0 AND qel_describe MATCHES "-([0-9]+)-g([0-9a-f]+)$")
    set(qel_commit_count "${CMAKE_MATCH_1}")
    set(qel_commit "${CMAKE_MATCH_2}")
  else()
    execute_process(COMMAND "${GIT_EXECUTABLE}" rev-list --count HEAD
      WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}" OUTPUT_VARIABLE qel_commit_count ERROR_QUIET
      OUTPUT_STRIP_TRAILING_WHITESPACE)
    execute_process(COMMAND "${GIT_EXECUTABLE}" rev-parse --short=7 HEAD
      WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}" OUTPUT_VARIABLE qel_commit ERROR_QUIET
      OUTPUT_STRIP_TRAILING_WHITESPACE)
  endif()
  if(qel_commit_count MATCHES "^[0-9]+$" AND qel_commit MATCHES "^[0-9a-f]+$")
    set(QEL_PACKAGE_VERSION "${PROJECT_VERSION}+${qel_commit_count}.g${qel_commit}")
    execute_process(COMMAND "${GIT_EXECUTABLE}" rev-parse --absolute-git-dir
      WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}" OUTPUT_VARIABLE qel_git_dir ERROR_QUIET
      OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(EXISTS "${qel_git_dir}/logs/HEAD")
      set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${qel_git_dir}/logs/HEAD")
    endif()
  endif()
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_VERSION "${QEL_PACKAGE_VERSION}")
set(CPACK_PACKAGE_NAME qel)
set(CPACK_PACKAGE_VENDOR "dorvalen")
set(CPACK_PACKAGE_CONTACT "dorvalen tunnel developers <dev@dorvalen.invalid>")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ONE_PER_GROUP)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
# The build's debug information stays in the build tree.
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME qel)
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "tunnel render plug-in and the qel-host stand-in host
The render.dorvalen.tunnel plug-in, qel-host (loads plug-ins of its interface, renders
headless, checks them), frei0r bridges that show the tunnel in ffmpeg, GStreamer, melt and the
editors built on it, and an OBS Studio source of it.
Licensed under the MIT licence (SPDX: MIT).")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SHLIBDEPS ON)
# The headless context needs Mesa's EGL and its drivers at run time; they are loaded by name,
# so the shared-library scan cannot see them.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS "libegl-mesa0, libgl1-mesa-dri")
# render --video runs ffmpeg; ffmpeg, gst-launch-1.0 (gstreamer1.0-plugins-bad) and melt load
# the frei0r bridges; qel-obs shows the tunnel in OBS Studio.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SUGGESTS "ffmpeg, gstreamer1.0-plugins-bad, melt, qel-obs")

set(CPACK_DEBIAN_OBS_PACKAGE_NAME qel-obs)
set(CPACK_DEBIAN_OBS_PACKAGE_SECTION video)
set(CPACK_DEBIAN_OBS_DESCRIPTION "the qel tunnel as a source in OBS Studio
A \"Tunnel\" source under Sources > Add in OBS Studio: the render.dorvalen.tunnel plug-in
of the qel package, rendered live on a thread of its own, for streaming and recording.
Licensed under the MIT licence (SPDX: MIT).")
# libobs0 comes from the shared-library scan; the qel plug-in it shows is the qel package's.
set(CPACK_DEBIAN_OBS_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_OBS_PACKAGE_DEPENDS "qel (= ${QEL_PACKAGE_VERSION})")
set(CPACK_DEBIAN_OBS_PACKAGE_ENHANCES "obs-studio")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME qel-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "build plug-ins, frei0r bridges and OBS sources for qel hosts
Headers, static libraries and the CMake package (find_package(qel), qel_add_plugin,
qel_add_frei0r_bridge, qel_add_obs_source) for plug-in modules of the interface qel-host
loads, with the plug-in guide and the example module's sources in /usr/share/doc/qel.
Licensed under the MIT licence (SPDX: MIT).")
# What qelConfig.cmake finds (OpenGL with EGL: libGL, libOpenGL, libEGL; PNG) and what the
# installed headers include (GL, EGL, png.h, frei0r.h), and the plug-in folder it names, which
# is the runtime package's. A compiler and CMake are recommended: most users have theirs.
# libobs-dev only for qel_add_obs_source, which qelConfig.cmake looks for quietly.
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS
  "qel (= ${QEL_PACKAGE_VERSION}), libgl-dev, libopengl-dev, libegl-dev, libpng-dev, frei0r-plugins-dev")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_RECOMMENDS "cmake (>= 3.25), g++, make")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SUGGESTS "libobs-dev")
include(CPack)

set(qel_mapped_components "")
while(QEL_PACKAGE_OF_COMPONENT)
  list(POP_FRONT QEL_PACKAGE_OF_COMPONENT qel_component qel_package)
  cpack_add_component(${qel_component} GROUP ${qel_package})
  list(APPEND qel_mapped_components ${qel_component})
endwhile()
cpack_add_component_group(runtime)
cpack_add_component_group(obs)
cpack_add_component_group(development)
get_cmake_property(qel_install_components COMPONENTS)
foreach(qel_component IN LISTS qel_install_components)
  if(NOT qel_component IN_LIST qel_mapped_components)
    message(FATAL_ERROR "install component '${qel_component}' is in no package: give it a line in "
      "the table of cmake/QelInstall.cmake ('Unspecified': an install() without COMPONENT)")
  endif()
endforeach()
