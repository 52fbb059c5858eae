#include "platform/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

#include "platform/Fd.h"

namespace platform {

namespace {

[[noreturn]] void fail(const std::string& what, int error = errno) {
    throw std::system_error(error, std::generic_category(), what);
}

// Reads up to count bytes at offset; fewer only at the end of the file.
std::size_t readAt(int fd, char* out, std::size_t count, off_t offset, const std::string& what) {
    std::size_t got = 0;
    while (got < count) {
        const ssize_t n = ::pread(fd, out + got, count - got, offset + static_cast<off_t>(got));
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(what);
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

void writeAll(int fd, const char* data, std::size_t count, const std::string& what) {
    while (count > 0) {
        const ssize_t n = ::write(fd, data, count);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(what);
        }
        data += n;
        count -= static_cast<std::size_t>(n);
    }
}

void requireRegular(int fd, const std::string& path) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) fail(path);
    if (!S_ISREG(st.st_mode)) fail(path, S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
}

// A name of our own beside the target; O_EXCL makes sure it is new. No descriptor,
// with errno set, when the folder takes no new file.
Fd createTemporary(const std::filesystem::path& folder, const std::string& name, mode_t mode,
                   std::filesystem::path& made) {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[17];
        std::snprintf(suffix, sizeof suffix, "%08x%08x", random(), random());
        made = folder / ("." + name.substr(0, 64) + "." + suffix + ".tmp");
        const int fd = ::open(made.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) return Fd(fd);
    }
    return Fd();
}

// The file itself, written from its first byte and not shortened: what is left when
// the folder takes no temporary file. A write that fails leaves what it wrote.
void writeInPlace(const std::filesystem::path& target, std::string_view head) {
    const std::string what = target.string();
    Fd out(::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK));
    if (out.get() < 0) fail(what);
    requireRegular(out.get(), what);
    for (std::size_t done = 0; done < head.size();) {
        const ssize_t n = ::pwrite(out.get(), head.data() + done, head.size() - done, static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(what);
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(out.get()) != 0) fail(what);
    if (out.close() != 0) fail(what);
}

const char* kindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a plain file";
}

}  // namespace

std::string readWholeFile(const std::string& path, std::size_t maxBytes) {
    using Kind = FileReadError::Kind;
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0)
        throw FileReadError(errno == ENOENT ? Kind::Missing : Kind::CannotOpen, std::strerror(errno));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) throw FileReadError(Kind::CannotOpen, std::strerror(errno));
    if (!S_ISREG(st.st_mode))
        throw FileReadError(Kind::NotRegular, std::string("it is ") + kindOf(st.st_mode) + ", not a regular file");
    const std::string tooLarge = "it is larger than " + std::to_string(maxBytes) + " bytes";
    if (static_cast<std::uintmax_t>(st.st_size) > maxBytes) throw FileReadError(Kind::TooLarge, tooLarge);
    // Read to its end, which may lie past the size it had: one that grows past the
    // cap meanwhile is refused too.
    std::string bytes;
    std::size_t got = 0;
    try {
        for (std::size_t want = static_cast<std::size_t>(st.st_size) + 1;; want = std::min(2 * want, maxBytes + 1)) {
            bytes.resize(want);
            const std::size_t n = readAt(fd.get(), bytes.data() + got, want - got, static_cast<off_t>(got), path);
            got += n;
            if (got < want || got > maxBytes) break;
        }
    } catch (const std::system_error& e) {
        throw FileReadError(Kind::CannotRead, std::strerror(e.code().value()));
    }
    if (got > maxBytes) throw FileReadError(Kind::TooLarge, tooLarge);
    bytes.resize(got);
    return bytes;
}

std::string readFileStart(const std::string& path, std::size_t maxBytes, bool createIfMissing) {
    // Non-blocking so that a pipe's name cannot hang the open; it is refused below.
    int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;
    if (createIfMissing) flags |= O_CREAT;
    Fd fd(::open(path.c_str(), flags, 0666));
    if (fd.get() < 0) fail(path);
    requireRegular(fd.get(), path);
    std::string bytes(maxBytes, '\0');
    bytes.resize(readAt(fd.get(), bytes.data(), maxBytes, 0, path));
    return bytes;
}

void saveFileStart(const std::string& path, std::string_view head) {
    namespace fs = std::filesystem;
    fs::path target = path;
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(target, ec))) {
        const fs::path resolved = fs::weakly_canonical(target, ec);
        if (ec) fail(path, ec.value());
        target = resolved;
    }

    Fd old(::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    mode_t mode = 0666;  // the umask applies to a new file
    if (old.get() >= 0) {
        requireRegular(old.get(), path);
        struct stat st {};
        if (::fstat(old.get(), &st) != 0) fail(path);
        mode = st.st_mode & 07777;
        // Replacing it would get round its own protection.
        if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) fail(path);
    } else if (errno != ENOENT) {
        fail(path);
    }

    fs::path folder = target.parent_path();
    if (folder.empty()) folder = ".";
    fs::path temporary;
    Fd out = createTemporary(folder, target.filename().string(), old.get() >= 0 ? 0600 : mode, temporary);
    if (out.get() < 0) {
        // A folder that may not be written still lets a writable file be saved, in place.
        if (old.get() < 0 || (errno != EACCES && errno != EPERM)) fail(temporary.string());
        writeInPlace(target, head);
        return;
    }
    try {
        if (old.get() >= 0 && ::fchmod(out.get(), mode) != 0) fail(temporary.string());
        writeAll(out.get(), head.data(), head.size(), temporary.string());
        if (old.get() >= 0) {
            char buffer[65536];
            off_t offset = static_cast<off_t>(head.size());
            for (;;) {
                const std::size_t n = readAt(old.get(), buffer, sizeof buffer, offset, path);
                if (n == 0) break;
                writeAll(out.get(), buffer, n, temporary.string());
                offset += static_cast<off_t>(n);
            }
        }
        if (::fsync(out.get()) != 0) fail(temporary.string());
        if (out.close() != 0) fail(temporary.string());
        if (::rename(temporary.c_str(), target.c_str()) != 0) fail(path);
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }

    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0 || ::fsync(dir.get()) != 0) fail(folder.string());
    if (dir.close() != 0) fail(folder.string());
}

}  // namespace platform
