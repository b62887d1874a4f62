# SPDX-License-Identifier: MIT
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
# The synopsis is each command's own usage line ("usage: qel-host info [options] [PLUGIN]").
string(APPEND page ".SH SYNOPSIS\n")
set(sections "")
foreach(command IN LISTS commands)
  help_text(text ${command})
  string(REGEX MATCH "^usage: qel-host ${command}([^\n]*)" usage "${text}")
  if(NOT usage)
    message(FATAL_ERROR "qel_man_page.cmake: qel-host ${command} --help has no usage line")
  endif()
  string(STRIP "${CMAKE_MATCH_1}" arguments)
  string(REPLACE "-" "\\-" arguments "${arguments}")
  string(APPEND page ".B qel\\-host ${command}\n${arguments}\n.br\n")
  as_roff(roff "${text}")
  string(APPEND sections ".SS ${command}\n${roff}")
endforeach()
string(APPEND page ".B qel\\-host\n\\-\\-version | \\-\\-help\n")
string(APPEND page ".SH DESCRIPTION\n${top_roff}")
string(APPEND page ".SH COMMANDS\n${sections}")
# The README's main commands.
as_roff(examples_roff [=[
qel-host info                    the module classes, descriptor texts and inputs
qel-host render                  120 frames of the tunnel into ./out/, the child cube
                                 in sight
qel-host render --frames 60 --size 1024x1024 --out frames --sheet sheet.png
                                 60 large frames and a contact sheet of 16 of them
qel-host render --video tunnel.mp4 --fps 60
                                 a video through ffmpeg
qel-host render --size 1280x720  a wide frame: the square picture between black bars
                                 (--stretch fills it)
qel-host render --set trans_position=0.1:0.6 --tex0 marble.png
                                 the child moving away, a texture of your own
qel-host list --plugin-dir build-quad
                                 the plug-ins in build-quad and the search path
qel-host render --plugin-dir build-quad --plugin render.example.quad --sheet quad.png
                                 a module of your own, found by name
xvfb-run -a qel-host view --frames 30 --screenshot shot.png
                                 the live view on a virtual display, its 30th frame
]=])
string(APPEND page ".SH EXAMPLES\n${examples_roff}")
string(APPEND page ".SH FILES\n"
  ".TP\n.I ../lib/qel/plugins/\n"
  "qel-host's own plug-in folder, found beside the executable: \\fI/usr/lib/qel/plugins/\\fR from\n"
  "the package, \\fI../plugins/\\fR in a build tree. Searched last.\n"
  ".TP\n.B QEL_PLUGIN_PATH\n"
  "Colon-separated plug-in folders, searched after the\n.B \\-\\-plugin\\-dir\n"
  "folders and before the plug-in folder above.\n"
  ".TP\n.I ./foobar.txt\n"
  "Written into the current folder by the tunnel module each time it is prepared, by every\n"
  ".B render\nand\n.BR view :\n"
  "one line, \\fIinit run\\fR, the module's own sign that it was initialised. It is part of the\n"
  "module's behaviour and left in place; each run writes it anew.\n"
  ".TP\n.I ./out/\n"
  "Where\n.B render\nwrites its frames when no output is named; frame files of a run of another\n"
  "length there are removed.\n")
string(APPEND page ".SH ENVIRONMENT\n.TP\n.B QEL_PLUGIN_PATH\n"
  "Colon-separated folders searched for plug-ins named without a '/', after the\n"
  ".B \\-\\-plugin\\-dir\nfolders and before qel-host's own plug-in folder.\n")

# Where the rest is told: the README and its pages, installed beside each other.
string(APPEND page ".SH SEE ALSO\n"
  ".I README.md\n"
  "(what the project is, videos, the live view, the frei0r bridges, installing, check) and, beside it in\n"
  ".IR docs/ ,\n"
  ".I QEL\\-HOST.md\n"
  "(every command and option in full, the files a run writes, exit codes),\n"
  ".IR BRIDGES.md ,\n"
  ".IR CHECK.md ,\n"
  ".IR INSTALL.md ,\n"
  ".IR RELIABILITY.md ,\n"
  ".IR BENCHMARKS.md ,\n"
  ".I ARCHITECTURE.md\n"
  "and\n"
  ".IR PLUGIN\\-GUIDE.md ,\n"
  "in the package's documentation folder,\n"
  ".I /usr/share/doc/qel/\n"
  "from the Debian package.\n")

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
