/*
 * Works out which folder and which name a file dialog opens with, splitting the initial file at
 * its last slash once outer spaces are trimmed.
 */
#include "platform/Dialogs.h"

namespace platform {

namespace {
std::string trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}
}  // namespace

std::string FileDialogRequest::shownFolder() const {
    if (!initialDir.empty()) return initialDir;
    const std::string file = trimmed(initialFile);
    const auto slash = file.rfind('/');
    // For "/a.txt" the slash is at 0, so one character is kept and the folder is "/" rather than
    // empty.
    return slash == std::string::npos ? std::string() : file.substr(0, slash == 0 ? 1 : slash);
}

std::string FileDialogRequest::shownName() const {
    const std::string file = trimmed(initialFile);
    return file.substr(file.rfind('/') == std::string::npos ? 0 : file.rfind('/') + 1);
}

}  // namespace platform
