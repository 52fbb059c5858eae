#pragma once
// The built-in synthesizer lives in a shared module of its own, loaded on first use,
// so that FluidSynth, the audio libraries and the soundfonts stay off the program's
// start-up path. This is the module's one entry point.
#include "platform/Midi.h"

extern "C" {
// Opens device 0: the audio stream (not yet started) and the soundfonts, which it
// loads before returning. nullptr on failure, with the reason in error.
platform::midi::OutputDevice* quillet_synth_open(const char* const* soundFonts, int count, char* error,
                                                 int errorSize);
}

namespace platform::midi {
using SynthOpen = decltype(&quillet_synth_open);
inline constexpr const char* kSynthOpenSymbol = "quillet_synth_open";
}  // namespace platform::midi
