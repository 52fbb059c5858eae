#pragma once
// Asking the desktop to open a mail link or a web address with the user's default
// program, as a shell "open" request does.
#include <functional>
#include <string>
#include <vector>

namespace platform {

// Starts xdg-open on the target and returns at once, without waiting for it; the
// child is reaped when it ends. Returns false when it could not be started. While a
// handler is installed (below), the target goes to it instead.
bool shellOpen(const std::string& target);

// Takes the requests in place of xdg-open; an empty handler goes back to xdg-open.
using ShellHandler = std::function<bool(const std::string& target)>;
// Returns the handler it replaced.
ShellHandler setShellHandler(ShellHandler handler);

// Records every request instead of running it, for as long as it lives; the handler
// it replaced comes back when it goes.
class ShellRecorder {
public:
    ShellRecorder();
    ~ShellRecorder();
    ShellRecorder(const ShellRecorder&) = delete;
    ShellRecorder& operator=(const ShellRecorder&) = delete;

    std::vector<std::string> requests;

private:
    ShellHandler previous_;
};

}  // namespace platform
