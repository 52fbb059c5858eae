#pragma once
// The wheel window: the pattern's cells, the sweep line, Play/Stop and the signatures.
// Its surface holds the pattern as the colours of four rings of cells; it also carries
// the panel's slide handle and the link window the sibling program talks to.
#include <cstdint>
#include <memory>
#include <string>

#include "state/Module1.h"
#include "link/Xcom.h"
#include "platform/Desktop.h"

// The angle in degrees between the wheel's columns: 64 columns in 4/4, 48 in 3/4.
inline constexpr double Step44 = 5.625, Step34 = 7.5;

// Turns SweepAngle on by step degrees and aims AngleRad along it. With wrap, an angle
// that reaches a whole turn goes back by one; without, it runs on past 360.
void TurnSweep(double step, bool wrap);

struct WheelPoint {
    float x, y;
};
// The point at a distance from the wheel's centre along AngleRad, taken to 32-bit
// floats as every drawing and reading of the wheel takes it.
WheelPoint PointAtDistance(double distance);

class Form1 : public platform::Window {
public:
    Form1();

    // Switches the time signature (0 is 4/4, 1 is 3/4), clears the wheel and draws
    // the empty grid.
    void Label2_DblClick(std::int16_t Index);
    // Reads every cell's colour into CellColors, walking the columns at Passo degrees.
    void Capture(double Passo);
    // Paints every cell back from CellColors through the press handler.
    void Pintar(double Passo);

    // The press handler: fills the cell under the point with the brush colour (left
    // button) or white (any other). The presses the two overlays post to the wheel
    // arrive here, and Pintar calls it for every cell it paints back.
    void FillCellAt(std::int16_t Button, std::int16_t Shift, float X, float Y);
    void DrawCell(double x, double y, std::int16_t radius, Color fillColor);
    void DrawGrid(double step);
    void AdvanceStep(double step);
    void Timer1_Timer();
    void Image2_MouseDown();
    void Image1_Click();
    void XC_DataReceived(const std::string& data);

    // The step the 4/4 marker says: 5.625 when it is red, else 7.5.
    double MarkerStep() const;
    // The time signature as pattern files and undo slots keep it: -1 for 4/4, 0 for 3/4.
    std::int16_t SignatureFlag() const;
    // The playback interval for a tempo at the current resolution; a tempo for which
    // the rule gives no interval the timer takes keeps the last one.
    void SetStepInterval(double tempo);

    platform::Timer Timer1{*this};
    platform::Image Image2{*this};
    platform::Image Image1{*this};
    platform::ControlArray<platform::Shape> Shape1{*this, 2};
    platform::ControlArray<platform::Label> Label2{*this, 2};
    platform::Label Label3{*this};
    platform::Line Line1{*this};

    std::unique_ptr<Xcom> XC;

    // The slide handle's direction and moves, shared by all clicks.
    std::int16_t SlideLeft = 0;
    std::int16_t SlideStep = 0;

private:
    void Form_Load();
    void Form_Resize();
    void Form_Unload();
};
