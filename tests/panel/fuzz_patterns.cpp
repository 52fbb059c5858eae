// Any bytes decode, and the fields of the first 1,074 bytes come back unchanged.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "panel/PatternFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string again = EncodePattern(DecodePattern(bytes));
    if (again.size() != PatternFileSize) std::abort();
    const std::size_t kept = size < PatternFileSize ? size : PatternFileSize;
    if (std::memcmp(again.data(), data, kept) != 0) std::abort();
    for (std::size_t i = kept; i < PatternFileSize; ++i)
        if (again[i] != 0) std::abort();
    return 0;
}
