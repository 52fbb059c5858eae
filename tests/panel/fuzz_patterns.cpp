// libFuzzer target: any bytes as a pattern file, loaded by the running program's
// panel as its Load command loads one. Whether the load succeeds or fails, it leaves
// the panel within range (notes and bank 0 to 127, resolution 0 to 4, a tempo the
// playback timer can take), so the next save succeeds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <memory>

#include "app/Program.h"
#include "panel/Form2.h"
#include "platform/Midi.h"
#include "platform/Numbers.h"
#include "platform/headless/Headless.h"
#include "state/Module1.h"
#include "tests/support/ScratchFile.h"

namespace {

struct Running {
    Running() {
        char tmpl[] = "/tmp/patterns-fuzz-XXXXXX";
        if (!mkdtemp(tmpl)) std::abort();
        setenv("XDG_RUNTIME_DIR", tmpl, 1);
        platform::midi::setProvider(std::make_unique<platform::midi::Recorder>());
        program.start();
    }
    platform::HeadlessBackend screen;
    Program program;
};

void checkInRange(Form2& panel) {
    for (int i = 0; i < 9; ++i) {
        const auto v = platform::textToNumber(panel.Label3[i].caption());
        if (!v || *v < 0 || *v > 127) std::abort();
    }
    if (Module1.Resolution < 0 || Module1.Resolution > 4) std::abort();
    const auto tempo = platform::textToNumber(panel.Label1.caption());
    const auto interval = tempo ? platform::stepInterval(*tempo, Module1.Resolution) : std::nullopt;
    if (!interval || *interval < platform::Timer::kMinInterval || *interval > platform::Timer::kMaxInterval)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Running* running = new Running;  // one run of the program for all inputs
    Form2& panel = *running->program.panel;
    const char* path = writeScratch(data, size);
    try {
        panel.LoadPattern(path);
    } catch (const std::exception&) {
        // A failed load ends the command; what it did so far stays done.
    }
    checkInRange(panel);
    panel.SavePattern(path);  // throws, and so fails the target, on what a save cannot write
    return 0;
}
