#pragma once
// A file descriptor closed when it goes out of scope.
#include <unistd.h>

namespace platform {

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    // Hands the descriptor over; it is no longer closed here.
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // Closes now and gives close()'s own result, which can report a delayed write error.
    int close() { return ::close(release()); }

private:
    int fd_;
};

}  // namespace platform
