# Writes the qel-host man page from qel-host's own help texts, so that the two never differ:
#   cmake -DQEL_HOST=<qel-host> -DOUT=<qel-host.1> -DVERSION=<x.y.z> -P qel_man_page.cmake
# writes OUT and its compressed copy OUT.gz.
# The top-level help gives the description and the list of commands; each command's
# --help text becomes a section of its own.
foreach(var QEL_HOST OUT VERSION)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "qel_man_page.cmake: -D${var}=... is required")
  endif()
endforeach()

function(help_text out)
  execute_process(COMMAND ${QEL_HOST} ${ARGN} --help
    OUTPUT_VARIABLE text RESULT_VARIABLE result ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "qel-host ${ARGN} --help failed (${result}): ${errors}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Help text as roff, kept line for line: backslashes and hyphens escaped (so options stay
# plain ASCII hyphens when copied from the page), lines starting with a control character
# guarded.
function(as_roff out text)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  set(${out} ".nf\n${text}.fi\n" PARENT_SCOPE)
endfunction()

help_text(top)
# The commands are the lines "  NAME ..." between "Commands:" and the next blank line.
string(REGEX MATCH "Commands:\n([^\n]+\n)+" command_block "${top}")
string(REGEX MATCHALL "\n  [a-z]+" command_lines "${command_block}")
set(commands)
foreach(line IN LISTS command_lines)
  string(STRIP "${line}" command)
  list(APPEND commands ${command})
endforeach()
if(NOT commands)
  message(FATAL_ERROR "qel_man_page.cmake: no commands in the help of ${QEL_HOST}")
endif()

as_roff(top_roff "${top}")
set(page ".TH QEL\\-HOST 1 \"\" \"qel ${VERSION}\" \"User Commands\"\n")
string(APPEND page ".SH NAME\nqel\\-host \\- load render plug-ins and run their modules headless\n")
string(APPEND page ".SH SYNOPSIS\n")
foreach(command IN LISTS commands)
  string(APPEND page ".B qel\\-host ${command}\n[\\fIoptions\\fR]\n.br\n")
endforeach()
string(APPEND page ".SH DESCRIPTION\n${top_roff}")
string(APPEND page ".SH COMMANDS\n")
foreach(command IN LISTS commands)
  help_text(text ${command})
  as_roff(roff "${text}")
  string(APPEND page ".SS ${command}\n${roff}")
endforeach()
string(APPEND page ".SH ENVIRONMENT\n.TP\n.B QEL_PLUGIN_PATH\n"
  "Colon-separated folders searched for plug-ins named without a '/', after the\n"
  ".B \\-\\-plugin\\-dir\nfolders and before qel-host's own plug-in folder.\n")

get_filename_component(dir "${OUT}" DIRECTORY)
file(MAKE_DIRECTORY "${dir}")
file(WRITE "${OUT}.tmp" "${page}")
file(RENAME "${OUT}.tmp" "${OUT}")
# The installed copy is compressed, as Debian's man pages are; -n keeps no time stamp, so the
# same page gives the same bytes.
execute_process(COMMAND gzip -9nc "${OUT}" OUTPUT_FILE "${OUT}.gz.tmp" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "qel_man_page.cmake: gzip failed (${result})")
endif()
file(RENAME "${OUT}.gz.tmp" "${OUT}.gz")
