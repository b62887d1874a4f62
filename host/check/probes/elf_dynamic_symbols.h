// SPDX-License-Identifier: MIT
// The symbols a shared object exports: the defined, global or weak, visible entries of its
// dynamic symbol table (.dynsym), read from the file itself, as the dynamic loader would see
// them, without loading it.
//
// Thread: any. Owns: nothing beyond the call.
// Throws: nothing: a file that cannot be read as an ELF object of this machine's class and
//   byte order gives false and the reason.
#pragma once

#include <string>
#include <vector>

// The names, in table order; false with `why_not` set when the file is not such an object or
// has no section table to find .dynsym by.
bool qel_read_exported_symbols(const std::string& path, std::vector<std::string>& names, std::string& why_not);
