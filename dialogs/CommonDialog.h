#pragma once
// The open and save file dialogs: one open-file record kept for the whole run, the
// two routines that show a dialog on it and split what the user chose, and the
// one-shot hooks that centre the dialog when it is first activated.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

// The open-file record in its 76-byte form, field for field. Text fields may hold
// NULs (the filter is caption, NUL, pattern, NUL; the file buffer holds what the
// dialog wrote, NULs included). An empty text is one that was never set: it reaches
// the dialog as no text at all.
struct OpenFileName {
    std::int32_t lStructSize = 0;
    std::int32_t hwndOwner = 0;
    std::int32_t hInstance = 0;
    std::string lpstrFilter;
    std::string lpstrCustomFilter;
    std::int32_t nMaxCustFilter = 0;
    std::int32_t nFilterIndex = 0;
    std::string lpstrFile;
    std::int32_t nMaxFile = 0;
    std::string lpstrFileTitle;
    std::int32_t nMaxFileTitle = 0;
    std::string lpstrInitialDir;
    std::string lpstrTitle;
    std::int32_t Flags = 0;
    std::int16_t nFileOffset = 0;
    std::int16_t nFileExtension = 0;
    std::string lpstrDefExt;
    std::int32_t lCustData = 0;
    std::int32_t lpfnHook = 0;
    std::string lpTemplateName;
};

// Flag bits of the record.
inline constexpr std::int32_t OFN_OVERWRITEPROMPT = 0x2;
inline constexpr std::int32_t OFN_HIDEREADONLY = 0x4;
inline constexpr std::int32_t OFN_ALLOWMULTISELECT = 0x200;
inline constexpr std::int32_t OFN_CREATEPROMPT = 0x2000;
inline constexpr std::int32_t OFN_EXPLORER = 0x80000;
inline constexpr std::int32_t OFN_NODEREFERENCELINKS = 0x100000;
inline constexpr std::int32_t OFN_LONGNAMES = 0x200000;

// What a dialog routine or a name array throws; the caller's error trap ends its
// command on it.
class DialogError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An array of texts with its own lower bound, or without any elements.
class TextArray {
public:
    TextArray() = default;
    // Elements lower to lower + items.size() - 1.
    TextArray(int lower, std::vector<std::string> items) : lower_(lower), items_(std::move(items)) {}

    bool empty() const { return items_.empty(); }
    int size() const { return static_cast<int>(items_.size()); }
    int lower() const { return lower_; }
    int upper() const { return lower_ + size() - 1; }
    // An index outside the bounds throws DialogError ("Subscript out of range").
    const std::string& operator[](int i) const;
    std::string& operator[](int i);

private:
    int lower_ = 0;
    std::vector<std::string> items_;
};

struct DialogResult {
    // Number of chosen files.
    std::int16_t Count = 0;
    // Open: elements 1 to Count. Save: elements 0 (empty) and 1. Cancel: none.
    TextArray FileNames;
    // The folder of the choice. For one file it ends with the separator "/", so that
    // Directory + FileNames[1] is the path; for several it is the folder as the
    // dialog wrote it, without one.
    std::string Directory;
    // -1 when the dialog was cancelled or failed, else 0.
    std::int16_t Cancelled = 0;
};

// The one record of the run: callers fill filter, title and initial folder (and for
// saving flags, default extension and template name) before each call; every field
// keeps what the last caller, routine or dialog put there.
extern OpenFileName DialogSettings;
// The hook that the latest ShowOpen or ShowSave installed (0 if none could be), and
// that call's owner window, over which CenterOnOwnerHook centres.
extern std::int32_t HookHandle;
extern std::int32_t HookOwner;

// Show the open or the save dialog on DialogSettings, modal to OwnerHwnd, and return
// when it has closed; timers and link messages keep running meanwhile. CenterOnOwner
// exactly -1 centres the dialog over OwnerHwnd, any other value on the screen.
// ShowOpen throws DialogError when a multi-selection cannot be split.
DialogResult ShowOpen(std::int32_t OwnerHwnd, std::int16_t CenterOnOwner);
DialogResult ShowSave(std::int32_t OwnerHwnd, std::int16_t CenterOnOwner);

// The hook code at which the hooks act: a window is about to be activated, wParam
// holding its handle.
inline constexpr std::int32_t HCBT_ACTIVATE = 5;

// At HCBT_ACTIVATE: move the window wParam to the centre of the screen, or of the
// window HookOwner, and remove the hook HookHandle. Other codes change nothing.
// Both return 0.
std::int32_t CenterOnScreenHook(std::int32_t nCode, std::int32_t wParam, std::int32_t lParam);
std::int32_t CenterOnOwnerHook(std::int32_t nCode, std::int32_t wParam, std::int32_t lParam);
