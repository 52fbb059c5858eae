#pragma once
// The machine's MIDI outputs. Device 0 is the built-in General MIDI synthesizer played
// through the sound server (PulseAudio or PipeWire) or else ALSA; it fails to open when
// there is no GM soundfont or the synthesizer's module is missing, and where no audio
// output opens it says so once on standard error and plays nothing. Devices 1 and up
// are the ALSA sequencer's writable ports in the order the sequencer lists them; they
// do not exist without it.
#include <memory>

#include "platform/Midi.h"

namespace platform::midi {

// The synthesizer reads the steady clock: stamps must be on platform::SteadyClock.
std::unique_ptr<DeviceProvider> makeSystemMidiProvider();

}  // namespace platform::midi
