#pragma once
// What callers ask of the dialogs a backend shows: pop-up menus and file dialogs.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

// One entry of a pop-up menu: an entry with children opens a submenu; choosing an
// entry without children closes the menu and runs its click.
struct MenuItem {
    std::string caption;
    std::vector<MenuItem> children;
    std::function<void()> onClick;
};

// A window's rectangle in screen pixels; right and bottom lie just past its last pixel.
struct ScreenRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const ScreenRect&) const = default;
};

// An open or save file dialog as a caller asks for it.
struct FileDialogRequest {
    bool save = false;
    // The window it is modal to; 0 for none.
    std::int32_t owner = 0;
    std::string title;
    // Pairs of a caption and a pattern, each ended by a NUL, the list ended by an
    // empty caption or the end: "Text(*.txt)\0*.txt\0". Patterns are separated by ";".
    std::string filter;
    // The pair shown first, counted from 1; 0 or one past the list is the first.
    int filterIndex = 0;
    std::string initialDir;
    // The name or path put in the name box.
    std::string initialFile;
    // Added to a name chosen without an extension; a leading "." is dropped.
    std::string defaultExt;
    // Save: ask before an existing file is chosen. Open: several files may be chosen;
    // a name that does not exist may be chosen after a question.
    bool overwritePrompt = false;
    bool multiSelect = false;
    bool createPrompt = false;

    // What the dialog shows first: the initial folder, and of the initial file only its
    // name, so that the last path chosen does not take the dialog to its own folder. A
    // path with no initial folder given starts in the path's folder.
    std::string shownFolder() const;
    std::string shownName() const;
};

struct FileDialogAnswer {
    // False when the dialog was cancelled or could not be shown.
    bool chosen = false;
    // Absolute paths; more than one only with multiSelect, and then all in one folder.
    std::vector<std::string> paths;
    // The pair in use when the choice was made, counted from 1.
    int filterIndex = 0;
};

}  // namespace platform
