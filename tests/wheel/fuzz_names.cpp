// libFuzzer target: any bytes as the names file on disk, read as start-up reads it,
// either fill the name table or raise the reader's own error, never anything else.
#include <cstddef>
#include <cstdint>

#include "state/Module1.h"
#include "tests/support/ScratchFile.h"
#include "wheel/NamesFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const char* path = writeScratch(data, size);
    Module1 = Module1State{};
    try {
        ReadNamesFile(path);
    } catch (const NamesFileError&) {
    }
    return 0;
}
