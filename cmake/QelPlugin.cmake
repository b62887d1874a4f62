# qel_add_plugin(<target> FILE_NAME <name> SOURCES <src>... [LINK <lib>...])
#
# Builds a loadable plug-in module: the file is <name>.so (no lib prefix), everything is
# hidden but the three entry points get_num_modules, create_new_module and destroy_module,
# and the framework (and math kit) are linked in statically, so the plug-in carries its own
# copy of the framework code and the host needs nothing of ours at run time.
#
# Used by this project's own plug-in and, installed, by out-of-tree plug-ins through
# find_package(qel).
set(QEL_PLUGIN_EXPORTS_MAP "${CMAKE_CURRENT_LIST_DIR}/qel_plugin_exports.map")

function(qel_add_plugin target)
  cmake_parse_arguments(PLUGIN "" "FILE_NAME" "SOURCES;LINK" ${ARGN})
  if(NOT PLUGIN_FILE_NAME)
    message(FATAL_ERROR "qel_add_plugin(${target}): FILE_NAME is required, e.g. render.vendor.module")
  endif()
  if(NOT PLUGIN_SOURCES)
    message(FATAL_ERROR "qel_add_plugin(${target}): SOURCES is required")
  endif()
  add_library(${target} MODULE ${PLUGIN_SOURCES})
  if(TARGET qel::math)
    set(framework qel::math qel::framework)
  else()
    set(framework qel_math qel_framework)
  endif()
  target_link_libraries(${target} PRIVATE ${PLUGIN_LINK} ${framework})
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    SUFFIX ".so"
    OUTPUT_NAME "${PLUGIN_FILE_NAME}"
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LINK_DEPENDS "${QEL_PLUGIN_EXPORTS_MAP}")
  target_link_options(${target} PRIVATE
    "-Wl,--version-script=${QEL_PLUGIN_EXPORTS_MAP}"
    -Wl,--exclude-libs,ALL
    -Wl,--no-undefined)
endfunction()
