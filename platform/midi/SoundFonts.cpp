/*
 * Probes fixed system paths for soundfonts; without a GM file the list is empty, even if the GS
 * one exists.
 */
#include "platform/midi/SoundFonts.h"

#include <sys/stat.h>

namespace platform::midi {
namespace {

const char* const kGmSoundFonts[] = {
    "/usr/share/sounds/sf2/default-GM.sf2",
    "/usr/share/sounds/sf2/FluidR3_GM.sf2",
};
const char* const kGsSoundFont = "/usr/share/sounds/sf2/FluidR3_GS.sf2";

bool isFile(const char* path) {
    struct stat st {};
    // stat follows symbolic links, so a link to a regular file counts.
    return ::stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::vector<std::string> findSoundFonts() {
    std::vector<std::string> paths;
    for (const char* gm : kGmSoundFonts) {
        if (!isFile(gm)) continue;
        // Goes first, so the GM font loads over it and wins shared presets.
        if (isFile(kGsSoundFont)) paths.push_back(kGsSoundFont);
        paths.push_back(gm);
        break;
    }
    return paths;
}

}  // namespace platform::midi
