#pragma once
#include <string>
#include <vector>

namespace platform::midi {

// The soundfonts of the built-in synthesizer, lowest priority first: the GS kits,
// then the GM soundfont over them, so that every GM preset plays as it is and the GS
// soundfont adds the kits the GM one lacks (the SFX kit, 56, among them).
// Empty when the system has no GM soundfont.
std::vector<std::string> findSoundFonts();

}  // namespace platform::midi
