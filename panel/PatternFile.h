#pragma once
// The pattern file: 1,074 bytes of fixed-layout little-endian fields, no header.
//   offset    0  257 x int32  cell colours, element i at 4 x i
//   offset 1028        int32  time signature: -1 (or any non-zero) 4/4, 0 3/4
//   offset 1032    8 x int32  note numbers of rows 0 to 7
//   offset 1064        int32  bank
//   offset 1068        int32  tempo
//   offset 1072        int16  resolution
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

inline constexpr std::size_t PatternFileSize = 1074;

struct PatternRecord {
    std::array<std::int32_t, 257> Cells{};
    std::int32_t Signature = 0;
    // Rows 0 to 7, then the bank.
    std::array<std::int32_t, 9> Numbers{};
    std::int32_t Tempo = 0;
    std::int16_t Resolution = 0;
};

std::string EncodePattern(const PatternRecord& record);

// Fields from bytes; bytes past the format's end are ignored, and fields the bytes
// do not reach read as 0 (so an empty file is all zeros).
PatternRecord DecodePattern(std::string_view bytes);
