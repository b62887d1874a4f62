# Install layout:
#   bin/qel-host
#   share/man/man1/qel-host.1.gz  made from qel-host's help texts
#   lib/qel/plugins/render.dorvalen.tunnel.so
#   include/qel/              framework, math and entry-point headers
#   lib/libqel_framework.a, lib/libqel_math.a
#   lib/cmake/qel/            the CMake package (find_package(qel), qel_add_plugin)
#   share/doc/qel/README.md, share/doc/qel/docs/  the README and what it links to
#   lib/frei0r-1/qel_tunnel.so, qel_tunnel_fx.so   the frei0r bridges, where frei0r hosts look
#   share/kdenlive/effects/, share/kdenlive/generators/, share/shotcut/qml/filters/qel_tunnel_fx/
#                         the editors' descriptions of the bridges, where the editors look
#   share/qel/editors/    the source as an MLT clip (Shotcut, melt), Flowblade's filters.xml snippet
#   lib/libqel_hosting.a, libqel_headless_gl.a, libqel_frei0r_bridge.a, include/qel/hosting/,
#   include/qel/frei0r/   what qel_add_frei0r_bridge builds a bridge from
#   lib/<arch>/obs-plugins/qel-tunnel.so, share/obs/obs-plugins/qel-tunnel/locale/  the OBS
#   Studio source where OBS looks (/usr/lib/x86_64-linux-gnu/obs-plugins from the .deb)
#   lib/libqel_obs_source.a, include/qel/obs/   what qel_add_obs_source builds one from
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
install(TARGETS qel_exact_arithmetic qel_entry_points qel_framework qel_math EXPORT qelTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/qel)
install(TARGETS qel_headless_gl qel_hosting EXPORT qelTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/qel/hosting)
install(TARGETS qel_frei0r_bridge EXPORT qelTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/qel/frei0r)
install(TARGETS qel_obs_source EXPORT qelTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/qel/obs)
install(EXPORT qelTargets NAMESPACE qel:: DESTINATION ${QEL_INSTALL_CMAKE_DIR})

install(TARGETS qel_tunnel_frei0r qel_tunnel_fx_frei0r LIBRARY DESTINATION ${QEL_INSTALL_FREI0R_DIR})
# Kdenlive and Shotcut read their descriptions only from their own share folders (Shotcut no
# per-user one), so the package puts them there; Flowblade reads only its own filters.xml, which
# no other package may edit: its snippet goes beside the MLT clip for the user to paste.
set(qel_editor_files ${PROJECT_SOURCE_DIR}/bridges/frei0r/editors)
install(FILES ${qel_editor_files}/kdenlive/effects/frei0r_qel_tunnel_fx.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/kdenlive/effects)
install(FILES ${qel_editor_files}/kdenlive/generators/frei0r_qel_tunnel.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/kdenlive/generators)
install(FILES ${qel_editor_files}/shotcut/qel_tunnel_fx/meta.qml ${qel_editor_files}/shotcut/qel_tunnel_fx/ui.qml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/shotcut/qml/filters/qel_tunnel_fx)
install(FILES ${qel_editor_files}/mlt/qel_tunnel.mlt ${qel_editor_files}/flowblade/qel_tunnel_fx_filters.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/qel/editors)

install(TARGETS qel_tunnel_obs LIBRARY DESTINATION ${QEL_INSTALL_OBS_DIR})
get_target_property(qel_tunnel_obs_data qel_tunnel_obs QEL_OBS_DATA_DIR)
get_target_property(qel_tunnel_obs_name qel_tunnel_obs OUTPUT_NAME)
install(DIRECTORY ${qel_tunnel_obs_data}/ DESTINATION ${QEL_INSTALL_OBS_DATA_DIR}/${qel_tunnel_obs_name})

install(TARGETS qel_tunnel_plugin LIBRARY DESTINATION ${QEL_INSTALL_PLUGIN_DIR})
if(TARGET qel_host)
  install(TARGETS qel_host RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # The man page is qel-host's own help texts, written whenever qel-host is built.
  set(QEL_MAN_PAGE ${PROJECT_BINARY_DIR}/man/qel-host.1)
  add_custom_command(OUTPUT ${QEL_MAN_PAGE} ${QEL_MAN_PAGE}.gz
    COMMAND ${CMAKE_COMMAND} -DQEL_HOST=$<TARGET_FILE:qel_host> -DOUT=${QEL_MAN_PAGE}
      -DVERSION=${PROJECT_VERSION} -P ${PROJECT_SOURCE_DIR}/cmake/qel_man_page.cmake
    DEPENDS qel_host ${PROJECT_SOURCE_DIR}/cmake/qel_man_page.cmake
    COMMENT "Writing the qel-host man page from its help texts"
    VERBATIM)
  add_custom_target(qel_man_page ALL DEPENDS ${QEL_MAN_PAGE} ${QEL_MAN_PAGE}.gz)
  install(FILES ${QEL_MAN_PAGE}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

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
  DESTINATION ${QEL_INSTALL_CMAKE_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/bridges/obs/data/locale/en-US.ini
  DESTINATION ${QEL_INSTALL_CMAKE_DIR} RENAME obs-en-US.ini)

install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
# What the README links to (the pages under docs/ and their pictures), at the same relative
# paths, so that its links and theirs work installed too.
install(FILES
  ${PROJECT_SOURCE_DIR}/docs/demo-sheet.png
  ${PROJECT_SOURCE_DIR}/docs/bench-chart.svg
  ${PROJECT_SOURCE_DIR}/docs/QEL-HOST.md
  ${PROJECT_SOURCE_DIR}/docs/RELIABILITY.md
  ${PROJECT_SOURCE_DIR}/docs/BENCHMARKS.md
  ${PROJECT_SOURCE_DIR}/docs/obs-beside-qel-host.png
  ${PROJECT_SOURCE_DIR}/docs/editors-beside-qel-host.png
  ${PROJECT_SOURCE_DIR}/docs/ARCHITECTURE.md
  ${PROJECT_SOURCE_DIR}/docs/PLUGIN-GUIDE.md
  DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)

# Debian package: cpack -G DEB in the build folder.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qel)
set(CPACK_PACKAGE_VENDOR "dorvalen")
set(CPACK_PACKAGE_CONTACT "dorvalen tunnel developers <dev@dorvalen.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Tunnel render plug-in, its framework and the qel-host stand-in host")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The headless context needs Mesa's EGL and its drivers at run time; they are loaded by name,
# so the shared-library scan cannot see them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libegl-mesa0, libgl1-mesa-dri")
# render --video runs ffmpeg; building a plug-in against lib/cmake/qel takes a compiler,
# CMake and the GL headers.
# ffmpeg, gst-launch-1.0 (gstreamer1.0-plugins-bad) and melt load the frei0r bridges; building
# one against lib/cmake/qel also takes frei0r.h and libpng's headers.
# obs-studio shows the OBS source; building one against lib/cmake/qel takes libobs-dev.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "obs-studio, libobs-dev, ffmpeg, gstreamer1.0-plugins-bad, melt, cmake, g++, libgl-dev, libegl-dev, libpng-dev, frei0r-plugins-dev")
# The build's debug information stays in the build tree.
set(CPACK_STRIP_FILES ON)
include(CPack)
