// Starts the panel, which opens the wheel and its overlays, and runs until the panel's
// close label ends the program, or until a session end or an interrupt runs the same
// close.
#include <cstdio>
#include <exception>

#include "app/Program.h"
#include "panel/Form2.h"
#include "panel/PanelArt.h"
#include "platform/Desktop.h"
#include "platform/PackedPicture.h"
#include "platform/Signals.h"
#include "platform/midi/SystemMidi.h"
#include "platform/qt/QtBackend.h"
#include "wheel/NamesFile.h"
#include "wheel/WheelArt.h"

int main(int argc, char** argv) {
    // The first windows' art is unpacked while the backend starts.
    platform::unpackAhead({&WheelArt::background(), &PanelArt::slab()});
    platform::QtBackend backend(argc, argv);
    platform::midi::setProvider(platform::midi::makeSystemMidiProvider());
    Program program;
    try {
        program.start();
    } catch (const NamesFileError& e) {
        // Without its names the panel cannot show its instruments: stop before it shows.
        std::fprintf(stderr, "omnel-quillet: %s\n", e.what());
        platform::Desktop::get().messageBox(e.what());
        return 1;
    }
    // Whatever closes the program, the panel's close runs: the farewell on the link,
    // the MIDI output closed, the link's socket removed as the program ends.
    platform::EndSignals endSignals([&program] { program.panel->Label2_Click(); });
    return backend.run();
}
