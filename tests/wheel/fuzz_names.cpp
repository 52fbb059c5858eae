// libFuzzer target: any bytes as a names file either fill the name table or raise
// the reader's own error, never anything else.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "state/Module1.h"
#include "wheel/NamesFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        ReadNamesData(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.ini");
    } catch (const NamesFileError&) {
    }
    return 0;
}
