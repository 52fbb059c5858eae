/*
 * Runs a step sequencer drawn as a wheel: four rings of cells, and a line that turns by one column
 * at each timer tick and sends a note for each cell whose colour belongs to an instrument. The
 * pattern lives in the pixels of the surface; painting, capture and playback all read colours back
 * from it. Cell positions come from the sweep angle in Module1, which drawing, capture and
 * playback share, so AngleRad must be set before PointAtDistance is called. Form_Load fills the
 * centre, the angle factor and the ring table before the first grid. Messages from the link drive
 * the same timer as the Play/Stop area.
 */
#include "wheel/Form1.h"

#include <cmath>

#include "state/Forms.h"
#include "panel/Form2.h"
#include "platform/Numbers.h"
#include "platform/Services.h"
#include "wheel/Form3.h"
#include "wheel/NamesFile.h"
#include "wheel/WheelArt.h"

using platform::Alignment;
using platform::Shape;

namespace {

constexpr Color Grey = 8421504;

// One step short of 360, so that the next tick plays the column at twelve o'clock.
float OneStepBeforeTheTop(double step) { return static_cast<float>(360 - step); }

// The number a caption holds, as the toolkit's text-to-integer conversion reads it.
std::int16_t CaptionInt(const platform::Label& label) {
    // A caption that holds no number, or one too large for 16 bits, counts as 0.
    return platform::toInt16(platform::textToNumber(label.caption()).value_or(0)).value_or(0);
}

}  // namespace

Form1::Form1() {
    scaleMode = platform::ScaleMode::Pixels;
    startPosition = platform::StartPosition::CenterScreen;
    setSizeTwips(7365, 7605);
    surface().setBackColor(0);
    surface().foreColor = 1;
    surface().fillStyle = platform::FillStyle::Solid;
    surface().setBackPicture(WheelArt::background());

    Timer1.setInterval(40);
    Timer1.onTimer = [this] { Timer1_Timer(); };
    // A start plays its first step at once rather than an interval after the press.
    Timer1.firstTickAtOnce = true;

    // At 15 twips to the pixel this is the box 208, 456, 65 x 41 that wheelBackground paints
    // white, so the two must move together.
    Image2.placeTwips(3120, 6840, 975, 615);
    Image2.mousePointer = WheelArt::pointer();
    Image2.onMouseDown = [this](const platform::MouseArgs&) { Image2_MouseDown(); };

    // In pixels 464, 224, 17 x 41, the oval drawn for the slide handle in wheelBackground.
    Image1.placeTwips(6960, 3360, 255, 615);
    Image1.mousePointer = WheelArt::pointer();
    Image1.onClick = [this] { Image1_Click(); };

    const char* marks[2] = {"4/4", "3/4"};
    const float labelLefts[2] = {2520, 4200}, markerLefts[2] = {2520, 4560};
    for (int i = 0; i < 2; ++i) {
        Shape& marker = Shape1[i];
        marker.kind = Shape::Kind::Circle;
        marker.fillStyle = platform::FillStyle::Solid;
        // The fill is more than decoration: MarkerStep reads it to tell the signature, so the
        // wheel starts in 4/4.
        marker.setFillColor(i == 0 ? 255 : Grey);
        marker.placeTwips(markerLefts[i], 6720, 135, 135);

        platform::Label& label = Label2[i];
        label.setCaption(marks[i]);
        label.alignment = i == 0 ? Alignment::Right : Alignment::Left;
        label.transparent = true;
        label.setForeColor(1);
        label.placeTwips(labelLefts[i], 6690, 495, 255);
        label.mousePointer = WheelArt::pointer();
        label.onDblClick = [this, i] { Label2_DblClick(static_cast<std::int16_t>(i)); };
    }

    Line1.borderColor = 49344;
    Line1.setEndsTwips(3600, 3660, 3600, 600);

    Label3.alignment = Alignment::Center;
    Label3.autoSize = true;
    Label3.transparent = true;
    Label3.setForeColor(1);
    Label3.placeTwips(3420, 7020, 0, 0);
    Label3.setCaption(" Play");
    // The caption lies inside the Play/Stop area; a press on it is a press on the area.
    Label3.onMouseDown = Image2.onMouseDown;

    onLoad = [this] { Form_Load(); };
    onResize = [this] { Form_Resize(); };
    onUnload = [this] { Form_Unload(); };
    onMouseDown = [this](const platform::MouseArgs& a) { FillCellAt(a.button, a.shift, a.x, a.y); };
}

void Form1::Form_Load() {
    XC = std::make_unique<Xcom>();
    // Set before Start, so that no message can arrive without a handler.
    XC->DataReceived = [this](const std::string& data) { XC_DataReceived(data); };
    XC->Start("Omnel Quillet XCOM");
    XC->Connect("OMNEL FENNOW x OMNEL QUILLET");
    XC->Send("QUILLET ATIVADO");
    Module1.MidiDevice = 0;
    form3().show(this);
    Module1.CenterX = 240;
    Module1.CenterY = 240;
    Module1.SweepLength = 204;
    // Must come before SetStepInterval, which reads it.
    Module1.Resolution = 2;
    SetStepInterval(120);
    ReadNamesFile();
    Form2& panel = form2();
    // The number in a Label3 caption picks the row of NoteNames here and is the note AdvanceStep
    // sends.
    for (int i = 0; i < 8; ++i) panel.Inst_name[i].setCaption(Module1.NoteNames[CaptionInt(panel.Label3[i])][0]);
    OpenMidiOut();
    Module1.BrushColor = 255;
    // The shortened pi loses about 0.00007 radian over a full turn, some 0.013 pixel at radius
    // 200. Drawing, capture and playback share the factor and so find the same cells.
    Module1.DegToRad = static_cast<float>(3.14156 / 180);
    // Colour 0 is the key that becomes transparent; the outline and caption colour 1 differs from
    // it and stays visible.
    platform::makeLayered(*this, 0, 50, platform::kLwaColorKey);
    // The cells shrink inwards to stay apart. With 64 columns the centres on the outer ring lie
    // about 19.6 pixels apart for cells 18 wide, and on the inner ring about 14.4 for cells 12
    // wide.
    const std::int16_t cellRadii[4] = {9, 8, 7, 6}, ringRadii[4] = {200, 180, 162, 147};
    for (int r = 0; r < 4; ++r) {
        Module1.RingTable[r].CellRadius = cellRadii[r];
        Module1.RingTable[r].RingRadius = ringRadii[r];
        Module1.RingTable[r].RingColor = panel.Shape1[r].fillColor();
    }
    DrawGrid(Step44);
}

void Form1::Form_Resize() {
    form3().show(this);
    Form2& panel = form2();
    panel.move(left() + width() + 10000, panel.top());
}

void Form1::Form_Unload() {
    if (XC->Connected) XC->Send("QUILLET DESATIVADO");
}

// A tempo for which stepInterval gives no value leaves the timer's interval as it was.
void Form1::SetStepInterval(double tempo) {
    if (auto interval = platform::stepInterval(tempo, Module1.Resolution)) Timer1.setInterval(*interval);
}

// The signature is read from the marker's colour, so recolouring Shape1[0] changes the step of the
// playback too.
double Form1::MarkerStep() const { return Shape1[0].fillColor() == 255 ? Step44 : Step34; }

// Uses -1 for true and 0 for false, as SlideLeft does.
std::int16_t Form1::SignatureFlag() const { return MarkerStep() == Step44 ? -1 : 0; }

// ---------------------------------------------------------------- grid and signature

void TurnSweep(double step, bool wrap) {
    Module1.SweepAngle = static_cast<float>(static_cast<double>(Module1.SweepAngle) + step);
    // Takes off one turn rather than setting 0, so an angle past the top keeps its excess: 365.625
    // becomes 5.625.
    if (wrap && Module1.SweepAngle >= 360) Module1.SweepAngle = Module1.SweepAngle - 360;
    Module1.AngleRad = static_cast<double>(Module1.DegToRad) * Module1.SweepAngle;
}

// Angles run clockwise from twelve o'clock, with y growing downwards: at 90 degrees and distance
// 200 the point is about (440, 240). AngleRad must already match the sweep angle.
WheelPoint PointAtDistance(double distance) {
    Module1.OffsetX = std::sin(Module1.AngleRad) * distance;
    Module1.OffsetY = -std::cos(Module1.AngleRad) * distance;
    return {static_cast<float>(Module1.CenterX + Module1.OffsetX),
            static_cast<float>(Module1.CenterY + Module1.OffsetY)};
}

void Form1::DrawCell(double x, double y, std::int16_t radius, Color fillColor) {
    surface().fillColor = fillColor;
    surface().circle(static_cast<float>(x), static_cast<float>(y), static_cast<float>(radius));
}

// Turns before it draws, so the first column lies one step past the top and the last one at the
// top. The steps are 360 / 64 = 5.625 and 360 / 48 = 7.5 degrees.
void Form1::DrawGrid(double step) {
    Module1.SweepAngle = 0;
    const int columns = step == Step34 ? 48 : 64;
    for (int c = 0; c < columns; ++c) {
        // The steps add up exactly, so the last column lands on 360 and wraps to 0.
        TurnSweep(step, true);
        for (int r = 0; r < 4; ++r) {
            const WheelPoint p = PointAtDistance(Module1.RingTable[r].RingRadius);
            DrawCell(p.x, p.y, Module1.RingTable[r].CellRadius, White);
        }
    }
}

// Index 0 is 4/4 and 1 is 3/4, so 1 - Index is the other marker. The painted pattern is not
// carried over; all cells of the new grid start white.
void Form1::Label2_DblClick(std::int16_t Index) {
    Shape1[Index].setFillColor(255);
    Shape1[1 - Index].setFillColor(Grey);
    surface().clear();
    DrawGrid(Index != 0 ? Step34 : Step44);
}

// ---------------------------------------------------------------- painting

void Form1::FillCellAt(std::int16_t Button, std::int16_t, float X, float Y) {
    // The left button paints with the brush, any other one erases to white.
    const Color fill = Button == platform::kLeftButton ? Module1.BrushColor : White;
    Form2& panel = form2();
    // A press counts only where the pixel has one of the eight panel colours or white, the colours
    // a cell can hold. Elsewhere nothing is filled, which keeps a press beside the cells from
    // flooding the disc.
    bool passes = false;
    for (int i = 0; i < 8 && !passes; ++i) passes = surface().point(X, Y) == panel.Shape1[i].fillColor();
    if (!passes) passes = surface().point(X, Y) == White;
    if (!passes) return;
    platform::regionFill(surface(), X, Y, fill);
}

// ---------------------------------------------------------------- capture and repaint

namespace {

// Walks the cells in CellColors order, calling visit(n, x, y) for each.
template <class Visit>
void WalkCells(double Passo, Visit visit) {
    // Starts at the top, unlike DrawGrid, and numbers the cells column by column from the outer
    // ring inwards: column 1, ring 2 is n = 1 * 4 + 2 = 6. The walk moves the playback's own angle
    // and leaves it at 360, which the next TurnSweep wraps.
    Module1.SweepAngle = 0;
    int n = 0;
    const int columns = Passo == Step34 ? 48 : 64;
    for (int c = 0; c < columns; ++c) {
        Module1.AngleRad = static_cast<double>(Module1.DegToRad) * Module1.SweepAngle;
        for (int r = 0; r < 4; ++r) {
            const WheelPoint p = PointAtDistance(Module1.RingTable[r].RingRadius);
            visit(n++, p.x, p.y);
        }
        Module1.SweepAngle = static_cast<float>(static_cast<double>(Module1.SweepAngle) + Passo);
    }
}

}  // namespace

// Reads the pixel at each cell's centre: 256 colours in 4/4, 192 in 3/4.
void Form1::Capture(double Passo) {
    WalkCells(Passo, [this](int n, float x, float y) { Module1.CellColors[n] = surface().point(x, y); });
}

// Expects the grid to be drawn already, and the same step the colours were captured with, since n
// means another cell in the other signature. Each cell passes the colour test of FillCellAt.
// Afterwards the brush holds the last cell's colour.
void Form1::Pintar(double Passo) {
    WalkCells(Passo, [this](int n, float x, float y) {
        Module1.BrushColor = Module1.CellColors[n];
        FillCellAt(platform::kLeftButton, 0, x, y);
    });
}

// ---------------------------------------------------------------- playback

void Form1::AdvanceStep(double step) {
    // Turns first and plays afterwards, which is why a start sets the angle one step back.
    TurnSweep(step, true);
    const WheelPoint end = PointAtDistance(Module1.SweepLength);
    Line1.setEnds(static_cast<float>(Module1.CenterX), static_cast<float>(Module1.CenterY), end.x, end.y);
    Form2& panel = form2();
    for (int r = 0; r < 4; ++r) {
        const WheelPoint p = PointAtDistance(Module1.RingTable[r].RingRadius);
        // What sounds is what is on the surface at this moment, so a cell painted during playback
        // is heard when the line next reaches it.
        const Color colour = surface().point(p.x, p.y);
        for (int i = 0; i < 8; ++i)
            if (colour == InstrumentColors[i]) {
                // In MIDI 153 is note-on for channel 10 and 127 the highest velocity. The break
                // keeps it to one note per ring.
                SendShortMsg(153, CaptionInt(panel.Label3[i]), 127);
                break;
            }
    }
}

void Form1::Timer1_Timer() { AdvanceStep(MarkerStep()); }

void Form1::Image2_MouseDown() {
    // In 4/4 this is 360 - 5.625 = 354.375, so the first tick reaches 360 and wraps to 0. A stop
    // resets the angle too.
    Module1.SweepAngle = OneStepBeforeTheTop(MarkerStep());
    Timer1.setEnabled(!Timer1.enabled());
    Label3.setCaption(Timer1.enabled() ? "Stop" : "Play");
}

// ---------------------------------------------------------------- panel slide handle

void Form1::Image1_Click() {
    SlideLeft = SlideLeft ? 0 : -1;
    SlideStep = 0;
    Form2& panel = form2();
    // The stops lie 11975 - 6925 = 5050 apart, which is 101 moves of 50: just the passes that
    // counts 0 to 100 allow. The limit also ends a slide that started off this grid and never
    // meets a stop exactly.
    while (SlideStep <= 100) {
        // Lets pending events run between moves. They may end the program, hence the check before
        // the panel is touched again.
        platform::Desktop::get().doEvents();
        if (platform::Desktop::get().ended()) return;
        if (SlideLeft == -1) {
            const float edge = panel.left();
            if (edge == 6925) break;
            panel.move(edge - 50);
        }
        if (SlideLeft == 0) {
            const float edge = panel.left();
            if (edge == 11975) break;
            panel.move(edge + 50);
        }
        SlideStep = static_cast<std::int16_t>(SlideStep + 1);
    }
}

// ---------------------------------------------------------------- link messages

void Form1::XC_DataReceived(const std::string& data) {
    // Unlike a press on Play/Stop this does not toggle: a second [START] goes back to the top and
    // keeps playing.
    if (data == "[START]") {
        Module1.SweepAngle = OneStepBeforeTheTop(MarkerStep());
        Timer1.setEnabled(true);
        Label3.setCaption("Stop");
    }
    if (data.compare(0, 4, "BPM=") == 0) {
        const double tempo = platform::leadingNumber(std::string_view(data).substr(4));
        // The interval is worked out from the caption just written, so the tempo played is the one
        // shown.
        form2().Label1.setCaption(platform::numberToText(tempo));
        SetStepInterval(platform::textToNumber(form2().Label1.caption()).value_or(0));
    }
    if (data == "[STOP]") {
        Timer1.setEnabled(false);
        Label3.setCaption("Play");
    }
    // The sibling has started anew, so the connection is made again before the wheel answers with
    // its own announcement.
    if (data == "OMNEL FENNOW ATIVADO") {
        XC->Connect("OMNEL FENNOW x OMNEL QUILLET");
        XC->Send("QUILLET ATIVADO");
    }
    if (data == "OMNEL FENNOW DESLIGADO") XC->Text1.setText("Text1");
}
