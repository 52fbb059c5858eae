#pragma once
// The program folder: the folder that holds the running executable. The names file
// and the pattern folders are placed beside the program.
#include <string>

namespace platform {

// The executable's folder as an absolute path without a trailing "/" (just "/" for
// the root), found through /proc/self/exe. Empty when the system cannot tell.
std::string programFolder();

}  // namespace platform
