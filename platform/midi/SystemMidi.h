#pragma once
// The machine's MIDI outputs. Device 0 is the built-in General MIDI synthesizer played
// through the sound server (PulseAudio or PipeWire) or else ALSA; it fails to open when
// there is no GM soundfont or no audio output. Devices 1 and up are the ALSA sequencer's
// writable ports in the order the sequencer lists them; they do not exist without it.
#include <memory>

#include "platform/Midi.h"

namespace platform::midi {

// The synthesizer's clock readings come from platform::clock() as it is at open, read
// on the audio thread; the steady clock is safe for that.
std::unique_ptr<DeviceProvider> makeSystemMidiProvider();

}  // namespace platform::midi
