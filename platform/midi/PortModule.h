#pragma once
// The ALSA sequencer's ports (devices 1 and up) live in a shared module of their own,
// loaded when one is first opened, so that RtMidi and the sound libraries under it
// stay off the program's start-up path. This is the module's one entry point.
#include "platform/Midi.h"

extern "C" {
// Opens the sequencer's writable port with this index (device 1 is port 0).
// nullptr on failure, with the MIDI error code in error.
platform::midi::OutputDevice* quillet_port_open(unsigned port, int* error);
}

namespace platform::midi {
using PortOpen = decltype(&quillet_port_open);
inline constexpr const char* kPortOpenSymbol = "quillet_port_open";
}  // namespace platform::midi
