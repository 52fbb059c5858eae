#pragma once
// A file of the process's own in /tmp for a fuzz target to write each input into,
// made on first use and removed at exit.
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>

inline const char* scratchFile() {
    static char path[] = "/tmp/quillet-fuzz-XXXXXX";
    static const bool made = [] {
        const int fd = ::mkstemp(path);
        if (fd < 0) std::abort();
        ::close(fd);
        std::atexit([] { ::unlink(path); });
        return true;
    }();
    (void)made;
    return path;
}

// Puts the bytes in the scratch file, in place of what it held.
inline const char* writeScratch(const void* data, std::size_t size) {
    const char* path = scratchFile();
    std::FILE* f = std::fopen(path, "wb");
    if (!f || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0) std::abort();
    return path;
}
