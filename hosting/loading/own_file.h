// The file a piece of loaded code lives in, for a plug-in or bridge that finds things beside
// its own file rather than beside the executable that loaded it.
//
// Thread: any; it asks the dynamic loader only.
#pragma once

#include <string>

// The path of the executable or shared object holding `address` (a function or object of
// it), as the dynamic loader opened it; empty when the loader does not know the address.
std::string qel_file_containing(const void* address);
