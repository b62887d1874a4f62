// SPDX-License-Identifier: MIT
// The file a piece of loaded code lives in, for a plug-in or bridge that finds things beside
// its own file rather than beside the executable that loaded it.
//
// Thread: any; it asks the dynamic loader only.
#pragma once

#include <string>

// The path of the executable or shared object holding `address` (a function or object of
// it), as the dynamic loader opened it (a symbolic link stays a link); empty when the loader
// does not know the address.
std::string qel_file_containing(const void* address);

// The same file with every symbolic link resolved: where it is installed, which is where its
// neighbours are, when a program loaded it through a folder of links. qel_file_containing()
// as it stands when the path cannot be resolved.
std::string qel_real_file_containing(const void* address);
