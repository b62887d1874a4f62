# SPDX-License-Identifier: MIT
# qel_add_plugin(<target> FILE_NAME <name> SOURCES <src>... [LINK <lib>...])
#
# Builds a loadable plug-in module: the file is <name>.so (no lib prefix), everything is
# hidden but the three entry points get_num_modules, create_new_module and destroy_module,
# and the framework (and math kit) are linked in statically, so the plug-in carries its own
# copy of the framework code and the host needs nothing of ours at run time. Its sources are
# compiled without fused multiply-add or fast-math, as the math kit is.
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
  # The same names in this project's tree (aliases) and from the installed package. A plug-in's
  # arithmetic is exact like the math kit it is built on.
  target_link_libraries(${target} PRIVATE ${PLUGIN_LINK} qel::entry_points qel::math qel::framework
    qel::exact_arithmetic)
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

# qel_add_frei0r_bridge(<target> FILE_NAME <name> PLUGIN <qel plug-in name>
#                       NAME <shown name> AUTHOR <author> EXPLANATION <text>
#                       [MODULE <index>] [VERSION <major>.<minor>]
#                       [FILTER <texture input> | GENERATOR]
#                       [POSITION <float input>|NONE]
#                       [SPEED <low> <high> <initial> [<text>]]
#                       [START <low> <high> <initial> [<text>]]
#                       [FLIGHT <first> <last>]
#                       [FLOATS <name> <low> <high> <initial> <explanation> ...]
#                       [TEXTURES <name> base|detail <explanation> ...]
#                       [CHILD ON|OFF])
#
# Builds <name>.so, a frei0r plug-in that shows module MODULE (default 0) of the qel plug-in
# PLUGIN, found at run time through QEL_PLUGIN_PATH and then the qel plug-in folder beside
# the frei0r one (../plugins in a build tree, ../qel/plugins installed). A source by default;
# with FILTER, a filter whose incoming frames become that texture input; with GENERATOR, a
# filter that leaves its incoming frames unused and draws what the source draws, with the
# source's parameters (for hosts that put filters on a clip where they offer no sources).
#
# Its frei0r parameters: speed and start when the module has the POSITION input (default
# "position"; position = start + speed * seconds; SPEED default 0 32 1, START default
# 0 100 0: the module's values at 0 and 1 and an instance's first value; speed also takes
# -1 to 0, the same line on, to fly backwards; their texts begin with <text>, by default "How
# fast <input> changes" and "<input> at time 0", and go on with the mapping), a double for each
# float input of FLOATS (five words each), a PNG path for each texture input of TEXTURES (three
# words each; the built-in picture used without a file), with CHILD the bool child (the built-in
# cube in the child space of a module with a render input, drawn from the start with ON;
# without CHILD there is no child switch, as a module without a render input has no child
# space), with FLIGHT (the positions the module shows, both included) the string flight (wrap,
# bounce or stop: what the flight does past their end; default wrap), and the string fit
# (crop, bars or stretch: how the square picture fills the frame; default crop). The texts
# speak of the module only by what the call gives: its input names and the explanations.
# Lows of 0 make each mapping a plain factor, which editors' descriptions can state. Only the
# f0r_* entry points are exported.
set(QEL_FREI0R_ENTRY_SOURCE "${CMAKE_CURRENT_LIST_DIR}/frei0r_entry_points.cpp")
set(QEL_FREI0R_EXPORTS_MAP "${CMAKE_CURRENT_LIST_DIR}/frei0r_exports.map")
set(QEL_FREI0R_CONFIG_TEMPLATE "${CMAKE_CURRENT_LIST_DIR}/qel_frei0r_bridge_config.h.in")
if(NOT EXISTS "${QEL_FREI0R_ENTRY_SOURCE}")
  # This project's own tree, not an installed package.
  set(QEL_FREI0R_ENTRY_SOURCE "${CMAKE_CURRENT_LIST_DIR}/../bridges/frei0r/frei0r_entry_points.cpp")
  set(QEL_FREI0R_EXPORTS_MAP "${CMAKE_CURRENT_LIST_DIR}/../bridges/frei0r/frei0r_exports.map")
  set(QEL_FREI0R_CONFIG_TEMPLATE "${CMAKE_CURRENT_LIST_DIR}/../bridges/frei0r/qel_frei0r_bridge_config.h.in")
endif()

function(_qel_c_string out text)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  string(REPLACE "\n" "\\n" text "${text}")
  set(${out} "\"${text}\"" PARENT_SCOPE)
endfunction()

# _qel_c_word(<out> <text>): <text> as a C string literal that is one word of a CMake list: a
# semicolon in it is written as the octal escape \073.
function(_qel_c_word out text)
  _qel_c_string(quoted "${text}")
  string(REPLACE ";" "\\073" quoted "${quoted}")
  set(${out} "${quoted}" PARENT_SCOPE)
endfunction()

# _qel_column(<out> <words> <width> <at> [C_STRINGS] [PREFIX <text>] [SUFFIX <text>]): word
# <at> of each entry of <width> words in the list <words>, as the values of one C++ array
# (each followed by ", ", ready for the template's end value): C string literals with
# C_STRINGS, each word between PREFIX and SUFFIX otherwise.
function(_qel_column out words width at)
  cmake_parse_arguments(COLUMN "C_STRINGS" "PREFIX;SUFFIX" "" ${ARGN})
  set(column "")
  list(LENGTH ${words} count)
  if(count GREATER at)
    math(EXPR last "${count} - 1")
    foreach(i RANGE ${at} ${last} ${width})
      list(GET ${words} ${i} word)
      if(COLUMN_C_STRINGS)
        _qel_c_string(word "${word}")
      endif()
      list(APPEND column "${COLUMN_PREFIX}${word}${COLUMN_SUFFIX}, ")
    endforeach()
  endif()
  list(JOIN column "" column)
  set(${out} "${column}" PARENT_SCOPE)
endfunction()

# What qel_add_frei0r_bridge and qel_add_obs_source check alike in a call (<prefix>_ the parsed
# arguments, <caller> for messages): the words listed after <float list> given, MODULE
# (default 0), POSITION (default "position"; NONE: none), and the float inputs' list (<float
# list>) and TEXTURES in words of five and three, counted into float_words and texture_words.
# A macro, so that the defaults and counts land in the caller's variables.
macro(_qel_shared_arguments caller target prefix float_list)
  foreach(required ${ARGN})
    # Given means not empty: a name CMake would read as false ("No", "Off", "N") is a name.
    if("${${prefix}_${required}}" STREQUAL "")
      message(FATAL_ERROR "${caller}(${target}): ${required} is required")
    endif()
  endforeach()
  if(NOT DEFINED ${prefix}_MODULE)
    set(${prefix}_MODULE 0)
  endif()
  if(NOT DEFINED ${prefix}_POSITION)
    set(${prefix}_POSITION position)
  elseif(${prefix}_POSITION STREQUAL "NONE")
    set(${prefix}_POSITION "")
  endif()
  list(LENGTH ${prefix}_${float_list} float_words)
  math(EXPR float_rest "${float_words} % 5")
  list(LENGTH ${prefix}_TEXTURES texture_words)
  math(EXPR texture_rest "${texture_words} % 3")
  if(NOT float_rest EQUAL 0 OR NOT texture_rest EQUAL 0)
    message(FATAL_ERROR "${caller}(${target}): ${float_list} takes five words an input, TEXTURES three")
  endif()
endmacro()

# The loadable file of a bridge or a source: <file name>.so from <entry source> on <library>,
# exporting only what <exports map> names. Linked nodelete: a host may unload it when its last
# instance goes (OBS does at shut-down), but the GL driver it brought in keeps threads of its
# own running for the process-wide EGL display, and unloading their code under them would
# crash the host later.
function(_qel_bridge_module target file_name entry_source library exports_map)
  add_library(${target} MODULE "${entry_source}")
  target_link_libraries(${target} PRIVATE ${library})
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    SUFFIX ".so"
    OUTPUT_NAME "${file_name}"
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LINK_DEPENDS "${exports_map}")
  target_link_options(${target} PRIVATE
    "-Wl,--version-script=${exports_map}"
    -Wl,--exclude-libs,ALL
    -Wl,--no-undefined
    -Wl,-z,nodelete)
endfunction()

# <target>_config: the folder of the header a bridge or source call wrote, as a target of its
# own, linked by the loadable file and by whatever else reads the same configuration (tests and
# benchmarks of it), so that nothing names another target's build folder.
function(_qel_config_target target config_dir)
  add_library(${target}_config INTERFACE)
  target_include_directories(${target}_config INTERFACE "${config_dir}")
  target_link_libraries(${target} PRIVATE ${target}_config)
endfunction()

function(qel_add_frei0r_bridge target)
  cmake_parse_arguments(BRIDGE "GENERATOR"
    "FILE_NAME;PLUGIN;MODULE;NAME;AUTHOR;EXPLANATION;VERSION;FILTER;POSITION;CHILD"
    "SPEED;START;FLIGHT;FLOATS;TEXTURES" ${ARGN})
  _qel_shared_arguments(qel_add_frei0r_bridge ${target} BRIDGE FLOATS FILE_NAME PLUGIN NAME AUTHOR EXPLANATION)
  if(BRIDGE_GENERATOR AND BRIDGE_FILTER)
    message(FATAL_ERROR "qel_add_frei0r_bridge(${target}): FILTER and GENERATOR exclude each other: the incoming frames are a texture or unused")
  endif()
  if(BRIDGE_GENERATOR)
    set(generator true)
  else()
    set(generator false)
  endif()
  if(NOT BRIDGE_VERSION)
    set(BRIDGE_VERSION "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}")
  endif()
  string(REGEX MATCH "^([0-9]+)\\.([0-9]+)$" version_ok "${BRIDGE_VERSION}")
  if(NOT version_ok)
    set(CMAKE_MATCH_1 0)
    set(CMAKE_MATCH_2 1)
  endif()
  set(major ${CMAKE_MATCH_1})
  set(minor ${CMAKE_MATCH_2})
  if(NOT BRIDGE_SPEED)
    set(BRIDGE_SPEED 0 32 1)
  endif()
  if(NOT BRIDGE_FLIGHT)
    set(BRIDGE_FLIGHT 0 0)
  endif()
  list(LENGTH BRIDGE_FLIGHT n)
  if(NOT n EQUAL 2)
    message(FATAL_ERROR "qel_add_frei0r_bridge(${target}): FLIGHT takes <first> <last>")
  endif()
  list(GET BRIDGE_FLIGHT 0 flight_first)
  list(GET BRIDGE_FLIGHT 1 flight_last)
  if(NOT BRIDGE_START)
    set(BRIDGE_START 0 100 0)
  endif()
  foreach(range SPEED START)
    list(LENGTH BRIDGE_${range} n)
    if(NOT n EQUAL 3 AND NOT n EQUAL 4)
      message(FATAL_ERROR "qel_add_frei0r_bridge(${target}): ${range} takes <low> <high> <initial> [<text>]")
    endif()
  endforeach()

  list(GET BRIDGE_SPEED 0 speed_low)
  list(GET BRIDGE_SPEED 1 speed_high)
  list(GET BRIDGE_SPEED 2 speed_initial)
  list(GET BRIDGE_START 0 start_low)
  list(GET BRIDGE_START 1 start_high)
  list(GET BRIDGE_START 2 start_initial)
  set(speed_lead "How fast ${BRIDGE_POSITION} changes")
  set(start_lead "${BRIDGE_POSITION} at time 0")
  foreach(range speed start)
    string(TOUPPER ${range} RANGE)
    list(LENGTH BRIDGE_${RANGE} n)
    if(n EQUAL 4)
      list(GET BRIDGE_${RANGE} 3 ${range}_lead)
    endif()
  endforeach()
  _qel_c_string(speed_text "${speed_lead}: 0 is ${speed_low}, 1 is ${speed_high} ${BRIDGE_POSITION} units a second, below 0 backwards")
  _qel_c_string(start_text "${start_lead}: 0 is ${start_low}, 1 is ${start_high}")

  # The explanations say the mapping: "<explanation>: 0 is <low>, 1 is <high>".
  set(float_texts "")
  math(EXPR float_count "${float_words} / 5")
  if(float_count GREATER 0)
    math(EXPR last "${float_count} - 1")
    foreach(i RANGE ${last})
      math(EXPR at "${i} * 5")
      list(SUBLIST BRIDGE_FLOATS ${at} 5 entry)
      list(GET entry 1 low)
      list(GET entry 2 high)
      list(GET entry 4 explanation)
      _qel_c_word(text "${explanation}: 0 is ${low}, 1 is ${high}")
      list(APPEND float_texts "${text}")
    endforeach()
  endif()
  _qel_column(float_names BRIDGE_FLOATS 5 0 C_STRINGS)
  _qel_column(float_lows BRIDGE_FLOATS 5 1)
  _qel_column(float_highs BRIDGE_FLOATS 5 2)
  _qel_column(float_initials BRIDGE_FLOATS 5 3)
  _qel_column(float_explanations float_texts 1 0)
  set(texture_texts "")
  math(EXPR texture_count "${texture_words} / 3")
  if(texture_count GREATER 0)
    math(EXPR last "${texture_count} - 1")
    foreach(i RANGE ${last})
      math(EXPR at "${i} * 3")
      list(SUBLIST BRIDGE_TEXTURES ${at} 3 entry)
      list(GET entry 0 name)
      list(GET entry 1 builtin)
      list(GET entry 2 explanation)
      if(NOT builtin MATCHES "^(base|detail)$")
        message(FATAL_ERROR "qel_add_frei0r_bridge(${target}): the built-in picture of ${name} is base or detail, not ${builtin}")
      endif()
      _qel_c_word(text "${explanation} (a PNG file; empty: the built-in picture)")
      list(APPEND texture_texts "${text}")
    endforeach()
  endif()
  _qel_column(texture_names BRIDGE_TEXTURES 3 0 C_STRINGS)
  _qel_column(texture_builtins BRIDGE_TEXTURES 3 1 PREFIX "qel_builtin_picture::")
  _qel_column(texture_explanations texture_texts 1 0)
  if(NOT DEFINED BRIDGE_CHILD)
    set(child_offered false)
    set(child false)
  elseif(BRIDGE_CHILD)
    set(child_offered true)
    set(child true)
  else()
    set(child_offered true)
    set(child false)
  endif()
  foreach(field FILE_NAME PLUGIN NAME AUTHOR EXPLANATION FILTER POSITION)
    _qel_c_string(c_${field} "${BRIDGE_${field}}")
  endforeach()

  set(config_dir "${CMAKE_CURRENT_BINARY_DIR}/${target}_config")
  configure_file("${QEL_FREI0R_CONFIG_TEMPLATE}" "${config_dir}/qel_frei0r_bridge_config.h" @ONLY)

  _qel_bridge_module(${target} "${BRIDGE_FILE_NAME}" "${QEL_FREI0R_ENTRY_SOURCE}" qel::frei0r_bridge
                     "${QEL_FREI0R_EXPORTS_MAP}")
  _qel_config_target(${target} "${config_dir}")
endfunction()

# qel_add_obs_source(<target> FILE_NAME <name> PLUGIN <qel plug-in name> ID <source id>
#                    NAME <shown name> DESCRIPTION <text>
#                    [MODULE <index>] [POSITION <float input>|NONE]
#                    [SPEED <low> <high> <initial>] [START <low> <high> <initial>]
#                    [NUMBERS <name> <low> <high> <initial> <label> ...]
#                    [TEXTURES <name> base|detail <label> ...]
#                    [CHILD ON|OFF] [SIZE <width> <height>] [FPS <frames a second>])
#
# Builds <name>.so, an OBS Studio plug-in with one source, OBS id ID, shown as NAME under
# Sources > Add, that renders module MODULE (default 0) of the qel plug-in PLUGIN on a thread
# of its own with its own headless GL context and hands OBS each frame. The qel plug-in is
# found at run time through QEL_PLUGIN_PATH, then beside the OBS plug-in's real file
# (../plugins in a build tree, ../../qel/plugins from lib/<arch>/obs-plugins installed).
#
# Its properties: the frame's width and height (SIZE, default 1280 720) and frame rate (FPS,
# default 30); speed, start and what the flight does past the end of START's range (wrap,
# bounce or stop, by hosting/flight_position.h) when the module has the POSITION input
# (default "position"; position = start + speed * seconds; SPEED default -32 32 1, START
# default 0 100 0: the slider's ends and a new source's value, START's ends being where the
# module draws); a slider for each float input of
# NUMBERS (five words each, in the module's units); a file picker for each texture input of
# TEXTURES (three words each; the built-in picture without a file); the fit of the module's
# square picture into the frame; the built-in child cube (CHILD, default ON). The labels are
# the locale texts written beside it: <binary dir>/<target>_data/locale/en-US.ini, the
# common texts and these ones; the target's property QEL_OBS_DATA_DIR names that folder, to be
# installed as share/obs/obs-plugins/<name>. Only the obs_module_* entry points are exported.
set(QEL_OBS_ENTRY_SOURCE "${CMAKE_CURRENT_LIST_DIR}/obs_module_entry.cpp")
set(QEL_OBS_EXPORTS_MAP "${CMAKE_CURRENT_LIST_DIR}/obs_exports.map")
set(QEL_OBS_COMMON_LOCALE "${CMAKE_CURRENT_LIST_DIR}/obs-en-US.ini")
set(QEL_OBS_CONFIG_TEMPLATE "${CMAKE_CURRENT_LIST_DIR}/qel_obs_source_config.h.in")
if(NOT EXISTS "${QEL_OBS_ENTRY_SOURCE}")
  # This project's own tree, not an installed package.
  set(QEL_OBS_ENTRY_SOURCE "${CMAKE_CURRENT_LIST_DIR}/../bridges/obs/obs_module_entry.cpp")
  set(QEL_OBS_EXPORTS_MAP "${CMAKE_CURRENT_LIST_DIR}/../bridges/obs/obs_exports.map")
  set(QEL_OBS_COMMON_LOCALE "${CMAKE_CURRENT_LIST_DIR}/../bridges/obs/data/locale/en-US.ini")
  set(QEL_OBS_CONFIG_TEMPLATE "${CMAKE_CURRENT_LIST_DIR}/../bridges/obs/qel_obs_source_config.h.in")
endif()

# An OBS locale line: KEY="text", the quotes in the text doubled away.
function(_qel_obs_locale_line out key text)
  string(REPLACE "\"" "'" text "${text}")
  set(${out} "${key}=\"${text}\"\n" PARENT_SCOPE)
endfunction()

function(qel_add_obs_source target)
  cmake_parse_arguments(SOURCE ""
    "FILE_NAME;PLUGIN;ID;MODULE;NAME;DESCRIPTION;POSITION;CHILD;FPS"
    "SPEED;START;NUMBERS;TEXTURES;SIZE" ${ARGN})
  _qel_shared_arguments(qel_add_obs_source ${target} SOURCE NUMBERS FILE_NAME PLUGIN ID NAME DESCRIPTION)
  if(NOT SOURCE_SPEED)
    set(SOURCE_SPEED -32 32 1)
  endif()
  if(NOT SOURCE_START)
    set(SOURCE_START 0 100 0)
  endif()
  if(NOT DEFINED SOURCE_CHILD)
    set(SOURCE_CHILD ON)
  endif()
  if(NOT SOURCE_SIZE)
    set(SOURCE_SIZE 1280 720)
  endif()
  if(NOT SOURCE_FPS)
    set(SOURCE_FPS 30)
  endif()
  foreach(range SPEED START)
    list(LENGTH SOURCE_${range} n)
    if(NOT n EQUAL 3)
      message(FATAL_ERROR "qel_add_obs_source(${target}): ${range} takes <low> <high> <initial>")
    endif()
  endforeach()
  list(LENGTH SOURCE_SIZE n)
  if(NOT n EQUAL 2)
    message(FATAL_ERROR "qel_add_obs_source(${target}): SIZE takes <width> <height>")
  endif()

  list(GET SOURCE_SPEED 0 speed_low)
  list(GET SOURCE_SPEED 1 speed_high)
  list(GET SOURCE_SPEED 2 speed_initial)
  list(GET SOURCE_START 0 start_low)
  list(GET SOURCE_START 1 start_high)
  list(GET SOURCE_START 2 start_initial)
  list(GET SOURCE_SIZE 0 width)
  list(GET SOURCE_SIZE 1 height)

  file(READ "${QEL_OBS_COMMON_LOCALE}" locale)
  _qel_obs_locale_line(line SourceName "${SOURCE_NAME}")
  string(APPEND locale "${line}")
  _qel_obs_locale_line(line Description "${SOURCE_DESCRIPTION}")
  string(APPEND locale "${line}")

  math(EXPR number_count "${float_words} / 5")
  if(number_count GREATER 0)
    math(EXPR last "${number_count} - 1")
    foreach(i RANGE ${last})
      math(EXPR at "${i} * 5")
      list(SUBLIST SOURCE_NUMBERS ${at} 5 entry)
      list(GET entry 0 name)
      list(GET entry 4 label)
      _qel_obs_locale_line(line "${name}" "${label}")
      string(APPEND locale "${line}")
    endforeach()
  endif()
  _qel_column(number_names SOURCE_NUMBERS 5 0 C_STRINGS)
  _qel_column(number_lows SOURCE_NUMBERS 5 1)
  _qel_column(number_highs SOURCE_NUMBERS 5 2)
  _qel_column(number_initials SOURCE_NUMBERS 5 3)
  math(EXPR texture_count "${texture_words} / 3")
  if(texture_count GREATER 0)
    math(EXPR last "${texture_count} - 1")
    foreach(i RANGE ${last})
      math(EXPR at "${i} * 3")
      list(SUBLIST SOURCE_TEXTURES ${at} 3 entry)
      list(GET entry 0 name)
      list(GET entry 1 builtin)
      list(GET entry 2 label)
      if(NOT builtin MATCHES "^(base|detail)$")
        message(FATAL_ERROR "qel_add_obs_source(${target}): the built-in picture of ${name} is base or detail, not ${builtin}")
      endif()
      _qel_obs_locale_line(line "${name}" "${label}")
      string(APPEND locale "${line}")
    endforeach()
  endif()
  _qel_column(texture_names SOURCE_TEXTURES 3 0 C_STRINGS)
  _qel_column(texture_builtins SOURCE_TEXTURES 3 1 PREFIX "qel_builtin_picture::")
  if(SOURCE_CHILD)
    set(child true)
  else()
    set(child false)
  endif()
  foreach(field FILE_NAME PLUGIN ID POSITION)
    _qel_c_string(c_${field} "${SOURCE_${field}}")
  endforeach()

  set(config_dir "${CMAKE_CURRENT_BINARY_DIR}/${target}_config")
  configure_file("${QEL_OBS_CONFIG_TEMPLATE}" "${config_dir}/qel_obs_source_config.h" @ONLY)
  set(data_dir "${CMAKE_CURRENT_BINARY_DIR}/${target}_data")
  file(GENERATE OUTPUT "${data_dir}/locale/en-US.ini" CONTENT "${locale}")

  _qel_bridge_module(${target} "${SOURCE_FILE_NAME}" "${QEL_OBS_ENTRY_SOURCE}" qel::obs_source "${QEL_OBS_EXPORTS_MAP}")
  _qel_config_target(${target} "${config_dir}")
  set_target_properties(${target} PROPERTIES QEL_OBS_DATA_DIR "${data_dir}")
endfunction()
