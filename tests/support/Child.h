#pragma once
// A child process with its standard input and output on pipes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

using Lines = std::vector<std::string>;

// A child with its standard input and output on pipes.
class Child {
public:
    explicit Child(std::vector<std::string> args) {
        int in[2], out[2];
        EXPECT_EQ(pipe2(in, O_CLOEXEC), 0);
        EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, in[0], 0);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        EXPECT_EQ(posix_spawn(&pid_, argv[0], &fa, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&fa);
        close(in[0]);
        close(out[1]);
        input_ = in[1];
        output_ = out[0];
    }
    ~Child() {
        closeInput();
        if (output_ >= 0) close(output_);
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    void write(const std::string& text) {
        EXPECT_EQ(::write(input_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    void closeInput() {
        if (input_ >= 0) close(input_);
        input_ = -1;
    }
    // The next line of output; empty at the end of output or after 10 s. While it
    // waits it runs whileWaiting every few milliseconds (a process that must serve
    // its own link meanwhile passes that here).
    std::optional<std::string> readLine(const std::function<void()>& whileWaiting = {}) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            if (auto nl = buffer_.find('\n'); nl != std::string::npos) {
                std::string line = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            pollfd p{output_, POLLIN, 0};
            if (left.count() <= 0) return std::nullopt;
            if (whileWaiting) whileWaiting();
            const int slice = whileWaiting ? 5 : static_cast<int>(left.count());
            const int ready = poll(&p, 1, slice);
            if (ready < 0) return std::nullopt;
            if (ready == 0) continue;
            char buf[4096];
            const ssize_t n = read(output_, buf, sizeof buf);
            if (n <= 0) return std::nullopt;
            buffer_.append(buf, static_cast<std::size_t>(n));
        }
    }
    Lines readLines(std::size_t count) {
        Lines lines;
        while (lines.size() < count)
            if (auto l = readLine()) lines.push_back(*l);
            else break;
        return lines;
    }
    // Output to its end, then the exit status.
    Lines finish(int* status) {
        closeInput();
        Lines lines;
        while (auto l = readLine()) lines.push_back(*l);
        int s = 0;
        waitpid(pid_, &s, 0);
        pid_ = -1;
        *status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
        return lines;
    }

private:
    pid_t pid_ = -1;
    int input_ = -1, output_ = -1;
    std::string buffer_;
};
