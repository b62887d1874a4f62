# SPDX-License-Identifier: MIT
# Run by the install before it copies anything (QelInstall.cmake): stops when the build folder
# lacks a file the install copies, naming the files and the command that builds them, so that
# an install never stops half way. QEL_INSTALL_NEEDS: the files; QEL_INSTALL_BUILD_DIR: the
# build folder.
set(qel_missing "")
foreach(qel_file IN LISTS QEL_INSTALL_NEEDS)
  if(NOT EXISTS "${qel_file}")
    get_filename_component(qel_name "${qel_file}" NAME)
    list(APPEND qel_missing "${qel_name}")
  endif()
endforeach()
if(qel_missing)
  list(JOIN qel_missing ", " qel_missing)
  message(FATAL_ERROR "this build folder lacks ${qel_missing}: build what an install copies first, with\n"
    "  cmake --build ${QEL_INSTALL_BUILD_DIR} --target qel_installable\n"
    "(or the whole tree); nothing was installed")
endif()
