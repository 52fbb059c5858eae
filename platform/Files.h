#pragma once
// Fixed-layout files: reading a file's first bytes, and saving the first bytes of a
// file so that a failed save never leaves it half written.
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace platform {

// Why a whole file could not be read; what() says it in plain words, without the path.
class FileReadError : public std::runtime_error {
public:
    enum class Kind { Missing, CannotOpen, NotRegular, TooLarge, CannotRead };
    FileReadError(Kind kind, const std::string& why) : std::runtime_error(why), kind(kind) {}
    Kind kind;
};

// The whole file at path. It is opened without blocking, so a FIFO's name cannot
// hang the caller, and only a regular file of at most maxBytes is read (a device or
// a file that grows past the cap is refused). Throws FileReadError.
std::string readWholeFile(const std::string& path, std::size_t maxBytes);

// Up to maxBytes from the start of the file at path; fewer when the file is shorter.
// With createIfMissing a file that does not exist is first created empty (an
// existing one is not changed). Throws std::system_error when the file cannot be
// opened or read.
std::string readFileStart(const std::string& path, std::size_t maxBytes, bool createIfMissing);

// Makes the file at path begin with head, keeping the bytes an existing longer file
// holds past head's length; a missing file is created. The new contents go to a
// temporary file in the same folder, which replaces the target only once every byte
// is written and synced, and the folder is synced after. A link is followed and its
// target replaced; an existing file keeps its permissions, and one that may not be
// written is not replaced. Where the folder takes no temporary file but the existing
// file may be written, the file is written in place from its first byte, not
// shortened. Throws std::system_error on any failure; before the replacement that
// leaves the old file whole and no temporary file behind (written in place, the
// bytes written so far stay). A failed sync of the folder after the replacement is
// thrown too, the new file then in place.
void saveFileStart(const std::string& path, std::string_view head);

}  // namespace platform
