#pragma once
// The sector overlay: the 16 sectors over the wheel, their selection and the undo ring.
// A faint disc cut into sectors, for selecting sectors and pasting them; the undo ring
// keeps whole patterns.
#include <array>
#include <cstdint>
#include <string>

#include "state/Module1.h"
#include "platform/Desktop.h"

class Form5 : public platform::Window {
public:
    static constexpr int kSlots = 128;
    static constexpr int kCells = 257;

    Form5();

    // The press point packed into a mouse-message parameter: x in the low 16 bits,
    // y in the high 16 bits.
    std::int32_t MakeDWord(float LoWord, float HiWord);
    // Stores CellColors and the wheel's time signature in the current slot and moves on.
    void Prepare_Undo();

    // The sector map: the inside of sector k holds k * 10000. Never shown.
    platform::PictureBox Picture1{*this};

    double SectorStep = 0;
    std::int16_t CurSector = 0;
    // One mark per sector, "+" selected or "-" not.
    std::string SelMask = std::string(16, '\0');
    // The undo ring. UndoCells[slot][cell]; a slot whose cell 0 holds 0 is empty.
    std::array<std::array<Color, kCells>, kSlots> UndoCells{};
    std::array<std::int16_t, kSlots> UndoSig{};
    std::int16_t UndoPos = 0;

private:
    void Form_Load();
    void Form_MouseDown(std::int16_t Button, std::int16_t Shift, float X, float Y);
    void DrawSectorMap();
    void PasteSelectedSectors();
    void Undo();
    void Redo();

    // The sector under a press as the map gives it; above 15 is no sector.
    int SectorAt(float X, float Y) const;
    // Lines from the centre at every SectorStep, continuing the running angle.
    void DrawSectorLines(platform::Surface& surface);
    void Restore(int slot);
};
