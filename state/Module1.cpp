/*
 * Defines the shared state and drives the one MIDI output whose handle, last result and open flag
 * are kept in it.
 */
#include "state/Module1.h"

#include "platform/Desktop.h"
#include "platform/Midi.h"

Module1State Module1;

void SendShortMsg(std::int16_t Status, std::int16_t Data1, std::int16_t Data2) {
    // Status goes lowest: 0x90, 60 and 100 become 0x643C90.
    const std::uint32_t message = static_cast<std::uint32_t>(Status & 0xFF) |
                                  static_cast<std::uint32_t>(Data1 & 0xFF) << 8 |
                                  static_cast<std::uint32_t>(Data2 & 0xFF) << 16;
    platform::midi::outShortMsg(Module1.MidiOutHandle, message);
}

void OpenMidiOut() {
    Module1.MidiResult = platform::midi::outOpen(&Module1.MidiOutHandle, Module1.MidiDevice);
    if (Module1.MidiResult != 0) platform::Desktop::get().messageBox("Open MIDI Out failed");
    if (Module1.MidiResult == 0) Module1.MidiOpen = -1;
}

void CloseMidiOut() {
    // A second close does nothing. After a failed close MidiOpen stays set, so a later call tries
    // again.
    if (Module1.MidiOpen == 0) return;
    Module1.MidiResult = platform::midi::outClose(Module1.MidiOutHandle);
    if (Module1.MidiResult != 0) platform::Desktop::get().messageBox("Close MIDI Out failed");
    if (Module1.MidiResult == 0) Module1.MidiOpen = 0;
}
