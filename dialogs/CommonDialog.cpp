#include "dialogs/CommonDialog.h"

#include <algorithm>
#include <array>

#include "platform/Desktop.h"
#include "platform/Numbers.h"

OpenFileName DialogSettings;
std::int32_t HookHandle = 0;
std::int32_t HookOwner = 0;

namespace {

constexpr std::int32_t kOpenFlags = 3678724;
constexpr std::int32_t kSaveFlags = 2621446;
constexpr std::size_t kBufferChars = 2048;
constexpr int kMaxNames = 200;

constexpr const char* kSubscript = "Subscript out of range";
constexpr const char* kOverflow = "Overflow";
constexpr const char* kInvalidCall = "Invalid procedure call or argument";

// A text as the dialog reads it: up to its first NUL.
std::string cText(const std::string& s) { return s.substr(0, s.find('\0')); }

// Writes text at the start of a fixed-length buffer, keeping the rest; false when it
// does not fit.
bool writeInto(std::string& buffer, std::int32_t maxChars, const std::string& text) {
    const std::size_t room = std::min<std::size_t>(buffer.size(), maxChars < 0 ? 0 : maxChars);
    if (text.size() > room) return false;
    buffer.replace(0, text.size(), text);
    return true;
}

std::size_t nameOffset(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? 0 : slash + 1;
}

// The stand-in for the system's open and save calls: hands the dialog a copy of the
// record, writes what the dialog gave into the copy as those calls lay it out, and
// puts the whole copy back. Non-zero when a choice was made.
int DialogCall(bool save) {
    OpenFileName copy = DialogSettings;
    platform::FileDialogRequest request;
    request.save = save;
    request.owner = copy.hwndOwner;
    request.title = cText(copy.lpstrTitle);
    request.filter = copy.lpstrFilter;
    request.filterIndex = copy.nFilterIndex;
    request.initialDir = cText(copy.lpstrInitialDir);
    request.initialFile = cText(copy.lpstrFile);
    request.defaultExt = cText(copy.lpstrDefExt);
    request.overwritePrompt = save && (copy.Flags & OFN_OVERWRITEPROMPT);
    request.multiSelect = !save && (copy.Flags & OFN_ALLOWMULTISELECT);
    request.createPrompt = !save && (copy.Flags & OFN_CREATEPROMPT);

    const platform::FileDialogAnswer answer = platform::Desktop::get().fileDialog(request);
    int result = 0;
    if (answer.chosen && !answer.paths.empty()) {
        if (answer.paths.size() == 1) {
            // One file: its full path, the name's offset, and the name as the title.
            const std::string& path = answer.paths.front();
            const std::size_t name = nameOffset(path);
            const std::size_t dot = path.rfind('.');
            const std::size_t ext = dot == std::string::npos || dot < name ? path.size() : dot + 1;
            if (name <= 32767 && ext <= 32767 && writeInto(copy.lpstrFile, copy.nMaxFile, path + '\0') &&
                writeInto(copy.lpstrFileTitle, copy.nMaxFileTitle, path.substr(name) + '\0')) {
                copy.nFileOffset = static_cast<std::int16_t>(name);
                copy.nFileExtension = static_cast<std::int16_t>(ext);
                result = 1;
            }
        } else {
            // Several: the folder, each name, each ended by a NUL, and one more NUL.
            const std::string& first = answer.paths.front();
            const std::size_t name = nameOffset(first);
            std::string folder = first.substr(0, name > 1 ? name - 1 : name);
            std::string list = folder + '\0';
            for (const std::string& p : answer.paths) list += p.substr(nameOffset(p)) + '\0';
            list += '\0';
            if (folder.size() < 32767 && writeInto(copy.lpstrFile, copy.nMaxFile, list)) {
                copy.nFileOffset = static_cast<std::int16_t>(folder.size() + 1);
                copy.nFileExtension = 0;
                result = 1;
            }
        }
        if (result) copy.nFilterIndex = answer.filterIndex;
    }
    DialogSettings = std::move(copy);
    return result;
}

void InstallHook(std::int16_t CenterOnOwner) {
    auto hook = CenterOnOwner == -1 ? CenterOnOwnerHook : CenterOnScreenHook;
    HookHandle = platform::Desktop::get().installActivationHook(
        [hook](std::int32_t handle) { hook(HCBT_ACTIVATE, handle, 0); });
}

DialogResult CancelResult() {
    DialogResult r;
    r.Count = 0;
    r.Cancelled = -1;
    r.Directory.clear();
    r.FileNames = TextArray();
    return r;
}

// The toolkit's trim: spaces only.
bool OnlySpaces(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }

void SplitOneFile(DialogResult& r, int element) {
    const std::string& file = DialogSettings.lpstrFile;
    const int offset = DialogSettings.nFileOffset;
    const std::size_t nul = file.find('\0');
    // The name runs from the offset to the first NUL; a NUL before it leaves none.
    const long length = (nul == std::string::npos ? -1L : static_cast<long>(nul)) - offset;
    if (offset < 0 || length < 0) throw DialogError(kInvalidCall);
    r.Count = 1;
    r.Directory = file.substr(0, static_cast<std::size_t>(offset));
    r.FileNames[element] = file.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(length));
}

// Positions in the buffer are 16-bit during the split, counted from 1.
std::int16_t Position(std::size_t p) {
    if (p > 32767) throw DialogError(kOverflow);
    return static_cast<std::int16_t>(p);
}

void SplitMultiSelection(DialogResult& r) {
    const std::string& file = DialogSettings.lpstrFile;
    const std::size_t first = file.find('\0');
    if (first == std::string::npos) throw DialogError(kInvalidCall);
    std::int16_t p = Position(first + 1);
    r.Directory = file.substr(0, static_cast<std::size_t>(p - 1));
    std::array<std::string, kMaxNames> names;
    int count = 0;
    for (;;) {
        const std::int16_t start = Position(static_cast<std::size_t>(p) + 1);
        const std::size_t end = file.find('\0', static_cast<std::size_t>(start - 1));
        if (end == std::string::npos) throw DialogError(kInvalidCall);
        if (count == kMaxNames) throw DialogError(kSubscript);
        names[static_cast<std::size_t>(count++)] = file.substr(static_cast<std::size_t>(start - 1),
                                                                end - static_cast<std::size_t>(start - 1));
        // The name whose NUL is followed by a second one is the last.
        if (end + 1 < file.size() && file[end + 1] == '\0') break;
        p = Position(end + 1);
    }
    r.Count = static_cast<std::int16_t>(count);
    r.FileNames = TextArray(1, std::vector<std::string>(names.begin(), names.begin() + count));
}

}  // namespace

const std::string& TextArray::operator[](int i) const {
    if (i < lower_ || i > upper()) throw DialogError(kSubscript);
    return items_[static_cast<std::size_t>(i - lower_)];
}

std::string& TextArray::operator[](int i) {
    return const_cast<std::string&>(static_cast<const TextArray&>(*this)[i]);
}

DialogResult ShowOpen(std::int32_t OwnerHwnd, std::int16_t CenterOnOwner) {
    OpenFileName& s = DialogSettings;
    HookOwner = OwnerHwnd;
    s.lStructSize = 76;
    s.hwndOwner = OwnerHwnd;
    s.lpstrFileTitle.assign(kBufferChars, ' ');
    s.nMaxFileTitle = static_cast<std::int32_t>(kBufferChars);
    // What the last dialog left there (a path, a folder, or spaces) is the initial
    // name; the buffer grows with every open.
    s.lpstrFile.append(kBufferChars - 1, ' ');
    s.lpstrFile.push_back('\0');
    s.nMaxFile = static_cast<std::int32_t>(s.lpstrFile.size());
    s.Flags = kOpenFlags;
    InstallHook(CenterOnOwner);
    if (DialogCall(false) == 0) return CancelResult();
    DialogResult r;
    if (OnlySpaces(s.lpstrFileTitle)) {
        SplitMultiSelection(r);
    } else {
        r.FileNames = TextArray(1, {std::string()});
        SplitOneFile(r, 1);
    }
    r.Cancelled = 0;
    return r;
}

DialogResult ShowSave(std::int32_t OwnerHwnd, std::int16_t CenterOnOwner) {
    OpenFileName& s = DialogSettings;
    s.lStructSize = 76;
    HookOwner = OwnerHwnd;
    s.hwndOwner = OwnerHwnd;
    s.lpstrFileTitle.assign(kBufferChars, ' ');
    s.nMaxFileTitle = static_cast<std::int32_t>(kBufferChars);
    s.lpstrFile.assign(kBufferChars - 1, ' ');
    s.lpstrFile.push_back('\0');
    s.nMaxFile = static_cast<std::int32_t>(kBufferChars);
    if (s.Flags == 0) s.Flags = kSaveFlags;
    InstallHook(CenterOnOwner);
    const int chosen = DialogCall(true);
    DialogResult r;
    r.FileNames = TextArray(0, {std::string(), std::string()});
    if (chosen == 0) return CancelResult();
    SplitOneFile(r, 1);
    r.Cancelled = 0;
    return r;
}

namespace {

void MoveAndUnhook(std::int32_t window, double x, double y) {
    platform::Desktop& d = platform::Desktop::get();
    d.moveWindow(window, platform::roundHalfEven(x), platform::roundHalfEven(y));
    d.removeActivationHook(HookHandle);
}

platform::ScreenRect RectOf(std::int32_t window) {
    return platform::Desktop::get().windowRect(window).value_or(platform::ScreenRect{});
}

}  // namespace

std::int32_t CenterOnScreenHook(std::int32_t nCode, std::int32_t wParam, std::int32_t /*lParam*/) {
    if (nCode != HCBT_ACTIVATE) return 0;
    const platform::ScreenRect r = RectOf(wParam);
    platform::Desktop& d = platform::Desktop::get();
    // The toolkit's screen size in twips and its twips per pixel, as 32-bit floats.
    const float widthTwips = static_cast<float>(d.screenWidthPx()) * platform::kTwipsPerPixel;
    const float heightTwips = static_cast<float>(d.screenHeightPx()) * platform::kTwipsPerPixel;
    const float twipsPerPixelX = static_cast<float>(platform::kTwipsPerPixel);
    const float twipsPerPixelY = static_cast<float>(platform::kTwipsPerPixel);
    const double x = (static_cast<double>(widthTwips) / twipsPerPixelX) / 2 - (r.right - r.left) / 2.0;
    const double y = (static_cast<double>(heightTwips) / twipsPerPixelY) / 2 - (r.bottom - r.top) / 2.0;
    MoveAndUnhook(wParam, x, y);
    return 0;
}

std::int32_t CenterOnOwnerHook(std::int32_t nCode, std::int32_t wParam, std::int32_t /*lParam*/) {
    if (nCode != HCBT_ACTIVATE) return 0;
    const platform::ScreenRect o = RectOf(HookOwner);
    const platform::ScreenRect r = RectOf(wParam);
    const double x = o.left + (o.right - o.left) / 2.0 - (r.right - r.left) / 2.0;
    const double y = o.top + (o.bottom - o.top) / 2.0 - (r.bottom - r.top) / 2.0;
    MoveAndUnhook(wParam, x, y);
    return 0;
}
