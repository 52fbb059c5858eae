/*
 * Draws a faint disc of 16 sectors over the wheel and turns presses on it into painting,
 * selecting, pasting or undoing. A second, hidden picture has the same lines but a different
 * number as the fill of each sector, so one pixel read tells which sector was hit. The pattern
 * itself lives in Module1.CellColors, shared with the wheel; the undo ring holds whole copies of
 * it. Form_Load has to run before any press, as it sets the selection marks and draws both
 * pictures.
 */
#include "sectors/Form5.h"

#include <cmath>

#include "state/Forms.h"
#include "platform/Numbers.h"
#include "platform/Services.h"
#include "wheel/Form1.h"

namespace {

constexpr Color KeyRed = 255;
// One below white. A press tells an unselected sector by this exact value, so the disc and an
// unselecting fill must both use it.
constexpr Color DiscColor = 16777214;
constexpr Color SelectedColor = 6528;
constexpr Color LineColor = 10859555;
constexpr std::int16_t SectorRadius = 208;
constexpr std::int16_t FillRadius = 100;
}  // namespace

Form5::Form5() {
    scaleMode = platform::ScaleMode::Pixels;
    startPosition = platform::StartPosition::CenterOwner;
    setSizeTwips(7365, 7605);
    surface().setBackColor(KeyRed);
    surface().clear();
    surface().fillColor = DiscColor;
    surface().fillStyle = platform::FillStyle::Transparent;
    // One pixel row shorter than the window; its place plays no part, it is never shown.
    Picture1.placeTwips(5895, 6315, 7365, 7590);
    Picture1.surface().fillStyle = platform::FillStyle::Transparent;
    onLoad = [this] { Form_Load(); };
    onMouseDown = [this](const platform::MouseArgs& a) { Form_MouseDown(a.button, a.shift, a.x, a.y); };
}

std::int32_t Form5::MakeDWord(float LoWord, float HiWord) { return platform::packPoint(LoWord, HiWord); }

// ---------------------------------------------------------------- disc and map

void Form5::Form_Load() {
    SelMask = std::string(16, '-');
    surface().fillStyle = platform::FillStyle::Solid;
    surface().foreColor = LineColor;
    SectorStep = 22.5;
    surface().circle(static_cast<float>(Module1.CenterX), static_cast<float>(Module1.CenterY), SectorRadius);
    DrawSectorLines(surface());
    platform::makeLayered(*this, KeyRed, 50, platform::kLwaColorKey | platform::kLwaAlpha);
    DrawSectorMap();
}

void Form5::DrawSectorLines(platform::Surface& target) {
    // Seventeen lines, the last over the first, so that the running angle ends a
    // whole turn and a sector further on.
    for (int i = 0; i <= 16; ++i) {
        TurnSweep(SectorStep, false);
        const WheelPoint end = PointAtDistance(SectorRadius);
        target.line(static_cast<float>(Module1.CenterX), static_cast<float>(Module1.CenterY), end.x, end.y);
    }
}

void Form5::DrawSectorMap() {
    platform::Surface& map = Picture1.surface();
    map.foreColor = LineColor;
    SectorStep = 22.5;
    map.circle(static_cast<float>(Module1.CenterX), static_cast<float>(Module1.CenterY), SectorRadius);
    DrawSectorLines(map);
    // Each seed lies 2.5 degrees past its sector's leading line.
    Module1.SweepAngle = 340;
    for (int k = 0; k < 16; ++k) {
        // The first turn takes 340 to 362.5, that is 2.5 degrees, for k = 0; the last reaches 340
        // again for k = 15. The lines must already be drawn, since they bound the fills.
        TurnSweep(SectorStep, false);
        const WheelPoint seed = PointAtDistance(FillRadius);
        platform::regionFill(map, seed.x, seed.y, static_cast<Color>(std::nearbyint(k * 10000.0)));
    }
}

int Form5::SectorAt(float X, float Y) const {
    const Color value = Picture1.surface().point(X, Y);
    // Sector 15 holds 150000 and gives 15, while LineColor, 10859555, gives 1086 and so counts as
    // no sector.
    return platform::roundHalfEven(value / 10000.0);
}

// ---------------------------------------------------------------- presses

void Form5::Form_MouseDown(std::int16_t Button, std::int16_t Shift, float X, float Y) {
    if (Shift == 0) {
        // Plain presses paint and erase through the overlay.
        if (Button == platform::kLeftButton)
            platform::postPress(form1(), platform::kWmLButtonDown, 1, MakeDWord(X, Y));
        else if (Button == platform::kRightButton)
            platform::postPress(form1(), platform::kWmRButtonDown, 2, MakeDWord(X, Y));
        return;
    }
    if (Shift == platform::kAltKey && Button == platform::kLeftButton) return Undo();
    if (Shift == platform::kAltKey && Button == platform::kRightButton) return Redo();

    const int s = SectorAt(X, Y);
    if (s > 15) return;  // a line, the circle, or a pixel no fill reached
    CurSector = static_cast<std::int16_t>(s);
    if (Button == platform::kRightButton) return PasteSelectedSectors();

    // The state is read from the visible pixel, not from SelMask, so mark and fill have to change
    // together.
    const bool selecting = surface().point(X, Y) == DiscColor;
    SelMask[static_cast<std::size_t>(CurSector)] = selecting ? '+' : '-';
    platform::regionFill(surface(), X, Y, selecting ? SelectedColor : DiscColor);
    invalidate();
}

// ---------------------------------------------------------------- paste

void Form5::PasteSelectedSectors() {
    Form1& wheel = form1();
    const double step = wheel.MarkerStep();
    const int n = step == Step44 ? 16 : 12;
    wheel.Capture(step);
    Prepare_Undo();
    // Prepare_Undo has just moved on, so the slot before holds the pattern as it was. Copying from
    // it keeps cells already pasted from being copied again when source and target sectors
    // overlap.
    const int src = (UndoPos - 1) & (kSlots - 1);
    bool started = false;
    for (int i = 0; i < 16; ++i) {
        if (SelMask[static_cast<std::size_t>(i)] == '+') {
            for (int j = 0; j < n; ++j) Module1.CellColors[CurSector * n + j] = UndoCells[src][n * i + j];
            started = true;
        }
        // Unselected sectors after the first selected one still advance the target, which keeps
        // the gaps: sectors 2, 3 and 5 pasted at 8 land on 8, 9 and 11.
        if (started) {
            CurSector = static_cast<std::int16_t>(CurSector + 1);
            if (CurSector > 15) CurSector = 0;
        }
    }
    wheel.Pintar(step);
    // The result goes into the current slot without moving on, so Redo can come back to it after
    // an Undo.
    UndoSig[UndoPos] = wheel.SignatureFlag();
    UndoCells[UndoPos] = Module1.CellColors;
}

// ---------------------------------------------------------------- undo ring

void Form5::Prepare_Undo() {
    UndoSig[UndoPos] = form1().SignatureFlag();
    UndoCells[UndoPos] = Module1.CellColors;
    // The mask wraps 128 to 0, and in Undo -1 to 127; this works only while kSlots is a power of
    // two.
    UndoPos = static_cast<std::int16_t>((UndoPos + 1) & (kSlots - 1));
}

void Form5::Undo() { Restore((UndoPos - 1) & (kSlots - 1)); }

void Form5::Redo() { Restore((UndoPos + 1) & (kSlots - 1)); }

void Form5::Restore(int slot) {
    if (UndoCells[slot][0] == 0) return;  // empty: the end of the history
    UndoPos = static_cast<std::int16_t>(slot);
    Module1.CellColors = UndoCells[slot];
    Form1& wheel = form1();
    wheel.Label2_DblClick(UndoSig[slot] != 0 ? 0 : 1);
    wheel.Pintar(wheel.MarkerStep());
}
