# SPDX-License-Identifier: MIT
# Run with cmake -P: a bridge asked to be both a filter whose frames become a texture and a
# generator, whose frames are unused, is refused with a message naming both words.
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/QelPlugin.cmake)
qel_add_frei0r_bridge(both_kinds FILE_NAME both_kinds PLUGIN render.example.quad
  NAME "example quad" AUTHOR "qel example" EXPLANATION "A coloured square"
  FILTER tex1 GENERATOR)
