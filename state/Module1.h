#pragma once
// The state shared by the wheel, the sector overlay and the panel for the whole run.
// One copy for the process; every number starts at 0 and every text empty.
#include <array>
#include <cstdint>
#include <string>

#include "platform/Raster.h"

using Color = platform::Color;

struct RingInfo {
    std::int16_t CellRadius = 0;
    Color RingColor = 0;  // copied from the panel's swatch at start-up; nothing reads it
    std::int16_t RingRadius = 0;
};

// The eight fixed instrument colours, row 0 to 7.
inline constexpr std::array<Color, 8> InstrumentColors = {
    255, 65280, 65535, 16776960, 16761024, 33023, 16711935, 16711680};
inline constexpr Color White = 16777215;

struct Module1State {
    // NoteNames[note][bank]
    std::array<std::array<std::string, 128>, 128> NoteNames;
    std::array<std::int16_t, 128> BankDefined{};
    std::array<Color, 257> CellColors{};
    std::int16_t Resolution = 0;
    double AngleRad = 0;
    double OffsetX = 0;
    double OffsetY = 0;
    double CenterX = 0;
    double CenterY = 0;
    double SweepLength = 0;
    float SweepAngle = 0;
    std::uint32_t MidiOutHandle = 0;
    std::int32_t MidiDevice = 0;
    std::int32_t MidiResult = 0;
    std::int16_t MidiOpen = 0;
    float DegToRad = 0;
    Color BrushColor = 0;
    std::array<RingInfo, 9> RingTable{};
};

// The process's one copy.
extern Module1State Module1;

// Packs the low eight bits of each value into a short message and sends it; the
// result is ignored, so with no open output playback runs silently.
void SendShortMsg(std::int16_t Status, std::int16_t Data1, std::int16_t Data2);
void OpenMidiOut();
void CloseMidiOut();
