# SPDX-License-Identifier: MIT
# qel_debian_copyright(<license file> <output>)
#
# Writes <output>, the Debian copyright file in the machine-readable format
# (https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/), from the project's
# LICENSE: its "Copyright (c) <years> <holder>" line becomes the Copyright field of every file,
# the text after it the licence's stand-alone paragraph. LICENSE stays the one place the terms
# are written; an edit to it reconfigures.
function(qel_debian_copyright license_file output)
  file(READ "${license_file}" license)
  string(REGEX MATCH "Copyright \\(c\\) ([^\n]+)\n" copyright_line "${license}")
  if(NOT copyright_line)
    message(FATAL_ERROR "${license_file} has no 'Copyright (c) <years> <holder>' line")
  endif()
  set(holder "${CMAKE_MATCH_1}")
  string(FIND "${license}" "${copyright_line}" at)
  string(LENGTH "${copyright_line}" length)
  math(EXPR at "${at} + ${length}")
  string(SUBSTRING "${license}" ${at} -1 terms)
  string(STRIP "${terms}" terms)
  # The format's continuation lines: each line indented by one space, an empty line as " .".
  string(REGEX REPLACE "\n[ \t]*\n" "\n.\n" terms "${terms}")
  string(REPLACE "\n" "\n " terms "${terms}")
  file(CONFIGURE OUTPUT "${output}" CONTENT
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: render.dorvalen.tunnel
Upstream-Contact: dorvalen tunnel developers <dev@dorvalen.invalid>

Files: *
Copyright: ${holder}
License: MIT

License: MIT
 ${terms}
" @ONLY)
  set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${license_file}")
endfunction()
