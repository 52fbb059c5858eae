#include "panel/Form2.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "state/Forms.h"
#include "state/Module1.h"
#include "dialogs/CommonDialog.h"
#include "panel/Form4.h"
#include "panel/PanelArt.h"
#include "platform/Files.h"
#include "platform/Numbers.h"
#include "platform/ProgramFolder.h"
#include "platform/Services.h"
#include "sectors/Form5.h"
#include "wheel/Form1.h"
#include "wheel/Form3.h"

using platform::Alignment;
using platform::Label;
using platform::MouseArgs;

namespace {

constexpr Color TextWhite = 16777215;
constexpr Color LitLabel = 12648447;

platform::Font SansSerif(float size, bool bold = false) { return {"MS Sans Serif", size, bold}; }

void Caption(Label& label, const char* text, Color fore, bool transparent, Alignment alignment) {
    label.setCaption(text);
    label.setForeColor(fore);
    label.transparent = transparent;
    label.alignment = alignment;
}

std::int16_t Sign(double v) { return static_cast<std::int16_t>(v > 0 ? 1 : (v < 0 ? -1 : 0)); }

std::int16_t RoundY(float y) { return platform::toInt16(y).value_or(0); }

double CaptionNumber(const Label& label) { return platform::textToNumber(label.caption()).value_or(0); }

}  // namespace

Form2::Form2() {
    startPosition = platform::StartPosition::CenterScreen;
    setSizeTwips(5145, 4860);
    surface().setBackColor(0);
    surface().setBackPicture(PanelArt::slab());

    const auto hand = PanelArt::handPointer();
    const float knobTops[8] = {720, 1215, 1695, 2160, 2625, 3120, 3615, 4080};
    const float nameTops[8] = {765, 1260, 1740, 2205, 2685, 3165, 3645, 4125};
    for (int i = 0; i < 8; ++i) {
        const float rowTop = 720.0f + 480.0f * i;
        Shape1[i].kind = platform::Shape::Kind::RoundedRectangle;
        Shape1[i].fillStyle = platform::FillStyle::Solid;
        Shape1[i].borderColor = 1;
        Shape1[i].setFillColor(InstrumentColors[i]);
        Shape1[i].placeTwips(1320, rowTop, 495, 375);

        Image2[i].placeTwips(1320, rowTop, 495, 375);
        Image2[i].onMouseDown = [this, i](const MouseArgs&) { Image2_MouseDown(i); };

        Label& note = Label3[i];
        Caption(note, std::to_string(35 + i).c_str(), 1, false, Alignment::Center);
        note.backColor = TextWhite;
        note.border = true;
        note.font = SansSerif(12, true);
        note.placeTwips(1800, rowTop, 615, 345);

        Label& name = Inst_name[i];
        Caption(name, "", 1, false, Alignment::Center);
        name.backColor = TextWhite;
        name.border = true;
        name.placeTwips(2400, nameTops[i], 1455, 255);

        Image8[i].stretch = true;
        Image8[i].placeTwips(2295, knobTops[i], 195, 375);
        Image8[i].setPicture(PanelArt::knobFrame(0));
        Image8[i].mousePointer = hand;
        Image8[i].onMouseMove = [this, i](const MouseArgs& a) { Label3_MouseMove(i, a.button, a.y); };
    }
    for (int i = 0; i < 9; ++i)
        Label3[i].onMouseMove = [this, i](const MouseArgs& a) { Label3_MouseMove(i, a.button, a.y); };

    Label& bank = Label3[8];
    Caption(bank, "0", TextWhite, true, Alignment::Center);
    bank.border = true;
    bank.font = SansSerif(12, true);
    bank.placeTwips(4000, 4080, 615, 345);
    Image6.stretch = true;
    Image6.placeTwips(4560, 4080, 195, 375);
    Image6.setPicture(PanelArt::knobFrame(0));
    Image6.mousePointer = hand;
    Image6.onMouseMove = [this](const MouseArgs& a) { Label3_MouseMove(8, a.button, a.y); };

    const char* captions[3] = {"BANK", "BPM", "RESOLUTION"};
    const float captionPlaces[3][2] = {{4080, 3840}, {4120, 3000}, {3975, 1755}};
    for (int i = 0; i < 3; ++i) {
        Label4[i].autoSize = true;
        Label4[i].font = i == 2 ? platform::Font{"Small Fonts", 5.25f, false} : SansSerif(8.25f);
        Label4[i].placeTwips(captionPlaces[i][0], captionPlaces[i][1], 0, 0);
        Caption(Label4[i], captions[i], TextWhite, true, Alignment::Left);
    }

    Caption(Label1, "120", TextWhite, true, Alignment::Center);
    Label1.border = true;
    Label1.font = SansSerif(13.5f);
    Label1.placeTwips(4000, 3240, 615, 375);
    Label1.onMouseMove = [this](const MouseArgs& a) { TempoDial(a.button, a.y); };
    Image5.stretch = true;
    Image5.placeTwips(4560, 3240, 195, 375);
    Image5.setPicture(PanelArt::knobFrame(0));
    Image5.mousePointer = hand;
    Image5.onMouseMove = Label1.onMouseMove;

    // The symbol lies under the resolution frame, so moves over it reach the dial.
    Image1.placeTwips(4200, 2000, 225, 735);
    Image1.setPicture(PanelArt::resolutionSymbol(2));
    Label6.transparent = true;
    Label6.border = true;
    Label6.placeTwips(4000, 1920, 615, 975);
    Label6.onMouseMove = [this](const MouseArgs& a) { ResolutionDial(a.button, a.y); };
    Image7.stretch = true;
    Image7.placeTwips(4560, 1920, 195, 970);
    Image7.setPicture(PanelArt::knobFrame(0));
    Image7.mousePointer = hand;
    Image7.onMouseMove = Label6.onMouseMove;

    for (int k = 0; k < 6; ++k) {
        Image4[k].placeTwips(6120.0f + 360.0f * k, 3120, 0, 0);
        Image4[k].setPicture(PanelArt::knobFrame(k));
    }
    const float symbolLefts[5] = {5520, 5880, 6120, 6480, 6840};
    for (int k = 0; k < 5; ++k) {
        Image3[k].placeTwips(symbolLefts[k], 3120, 0, 0);
        Image3[k].setPicture(PanelArt::resolutionSymbol(k));
    }

    Caption(Label5[0], "Load", 1, true, Alignment::Right);
    Label5[0].placeTwips(480, 3840, 735, 255);
    Caption(Label5[1], "Save", 1, true, Alignment::Center);
    Label5[1].placeTwips(480, 4200, 615, 255);
    for (int i = 0; i < 2; ++i) {
        Label5[i].mousePointer = hand;
        Label5[i].onClick = [this, i] { Label5_Click(i); };
        Label5[i].onMouseMove = [this, i](const MouseArgs&) { Label5_MouseMove(i); };
    }

    Caption(Label7, "?", 16777088, true, Alignment::Center);
    Label7.font = SansSerif(18);
    Label7.placeTwips(840, 360, 375, 495);
    Label7.mousePointer = hand;
    Label7.onMouseDown = [this](const MouseArgs&) { Label7_MouseDown(); };

    Caption(Label2, "x", TextWhite, true, Alignment::Center);
    Label2.font = SansSerif(18);
    Label2.placeTwips(4200, 735, 255, 495);
    Label2.mousePointer = hand;
    Label2.onClick = [this] { Label2_Click(); };

    Timer1.setInterval(1000);
    Timer1.onTimer = [this] { Timer1_Timer(); };

    onLoad = [this] { Form_Load(); };
    onResize = [this] { Form_Resize(); };
    onQueryUnload = [this](bool& cancel) { Form_QueryUnload(cancel); };
}

void Form2::Form_Load() {
    platform::makeLayered(*this, 0, 50, platform::kLwaColorKey);
    form1().show(this);
    form5().show(&form1());
}

void Form2::Form_Resize() {
    Form1& wheel = form1();
    move(wheel.left() + wheel.width() - 1300.0f, top());
}

void Form2::Form_QueryUnload(bool&) { CloseMidiOut(); }

void Form2::Label2_Click() {
    form4().unload();
    form3().unload();
    form1().unload();
    unload();
    platform::Desktop::get().end(0);
}

// ---------------------------------------------------------------- rows, notes, bank

void Form2::Image2_MouseDown(int Index) { Module1.BrushColor = Shape1[Index].fillColor(); }

void Form2::Label3_MouseMove(int Index, std::int16_t Button, float Y) {
    if (Button == 0) return;
    if (NoteMoveCount < 10) {
        ++NoteMoveCount;
        return;
    }
    NoteMoveCount = 0;
    const std::int16_t step = Sign(static_cast<double>(NoteLastY) - Y);
    NoteFrame = static_cast<std::int16_t>(NoteFrame + step);
    if (NoteFrame > 7) NoteFrame = 0;
    if (NoteFrame < 0) NoteFrame = 7;
    const auto frame = Image4[NoteFrame % 4].picture();
    Image6.setPicture(frame);
    if (Index < 8) Image8[Index].setPicture(frame);

    int v = static_cast<int>(CaptionNumber(Label3[Index]));
    auto next = [&] {
        v = (v + step) & 127;
        Label3[Index].setCaption(std::to_string(v));
    };
    next();
    if (Index == 8) {
        // Passes over banks the names file did not define; with none reachable it
        // ends where it started after one full turn.
        for (int pass = 1; pass < 128 && Module1.BankDefined[v] != -1; ++pass) next();
    }
    NoteLastY = RoundY(Y);

    if (Index < 8) {
        const int bankNumber = static_cast<int>(CaptionNumber(Label3[8])) & 127;
        Inst_name[Index].setCaption(Module1.NoteNames[v][bankNumber]);
    } else {
        for (int i = 0; i < 8; ++i)
            Inst_name[i].setCaption(Module1.NoteNames[static_cast<int>(CaptionNumber(Label3[i])) & 127][v]);
        SendShortMsg(201, static_cast<std::int16_t>(v), 0);
    }
}

// ---------------------------------------------------------------- tempo and resolution

void Form2::TempoDial(std::int16_t Button, float Y) {
    if (Button != 0) {
        const std::int16_t step = Sign(static_cast<double>(TempoLastY) - Y);
        // Clamped before it becomes a whole number: a linked tempo may be any size.
        double sum = std::nearbyint(CaptionNumber(Label1) + step);
        if (!(sum >= 40)) sum = 40;
        if (sum > 240) sum = 240;
        const int t = static_cast<int>(sum);
        Image5.setPicture(Image4[t % 4].picture());
        Label1.setCaption(std::to_string(t));
        form1().SetStepInterval(CaptionNumber(Label1));
    }
    TempoLastY = RoundY(Y);
}

void Form2::ResolutionDial(std::int16_t Button, float Y) {
    if (Button == 0) {
        ResLastY = RoundY(Y);
        return;
    }
    if (ResMoveCount < 10) {
        ++ResMoveCount;
        return;
    }
    ResMoveCount = 0;
    const std::int16_t step = Sign(static_cast<double>(ResLastY) - Y);
    ResValue = static_cast<std::int16_t>(Module1.Resolution + step);
    if (ResValue > 4) ResValue = 4;
    if (ResValue < 0) ResValue = 0;
    Module1.Resolution = ResValue;
    Image7.setPicture(Image4[ResValue % 4].picture());
    Image1.setPicture(Image3[Module1.Resolution].picture());
    form1().SetStepInterval(CaptionNumber(Label1));
    ResLastY = RoundY(Y);
}

// ---------------------------------------------------------------- pattern files

namespace {

double CaptionValue(const Label& label) {
    auto v = platform::textToNumber(label.caption());
    if (!v) throw std::invalid_argument("not a number: " + label.caption());
    return *v;
}

// A caption's number as the file holds it: rounded halves to even, 32 bits.
std::int32_t CaptionInt32(const Label& label) {
    auto v = platform::toInt32(CaptionValue(label));
    if (!v) throw std::overflow_error("does not fit the file: " + label.caption());
    return *v;
}

bool InMidiRange(std::int32_t v) { return v >= 0 && v <= 127; }

[[noreturn]] void LoadFails(const char* why) { throw std::runtime_error(why); }

}  // namespace

void Form2::SavePattern(const std::string& path) {
    Form1& wheel = form1();
    wheel.Capture(wheel.MarkerStep());
    PatternRecord file;
    file.Cells = Module1.CellColors;
    file.Signature = wheel.SignatureFlag();
    for (int i = 0; i < 9; ++i) file.Numbers[i] = CaptionInt32(Label3[i]);
    file.Tempo = CaptionInt32(Label1);
    file.Resolution = Module1.Resolution;
    // Written whole or not at all; a longer file keeps its bytes past the pattern.
    platform::saveFileStart(path, EncodePattern(file));
}

void Form2::LoadPattern(const std::string& path) {
    // A name that does not exist yet is created empty, and its fields read as 0.
    const PatternRecord file = DecodePattern(platform::readFileStart(path, PatternFileSize, true));
    HeldValues before;
    for (int i = 0; i < 9; ++i) before.numbers[i] = Label3[i].caption();
    before.tempo = Label1.caption();
    before.resolution = Module1.Resolution;
    // Once the load has come to the interval, whether it ends there or later, the
    // timer follows the tempo and resolution that the panel is left showing.
    bool reachedInterval = false;
    auto end = [&] {
        KeepInRange(before);
        if (reachedInterval) form1().SetStepInterval(CaptionNumber(Label1));
    };
    try {
        ApplyPattern(file, reachedInterval);
    } catch (...) {
        end();
        throw;
    }
    end();
}

void Form2::ApplyPattern(const PatternRecord& file, bool& reachedInterval) {
    Form1& wheel = form1();
    Module1.CellColors = file.Cells;
    wheel.Label2_DblClick(file.Signature != 0 ? 0 : 1);
    for (int i = 0; i < 9; ++i) Label3[i].setCaption(std::to_string(file.Numbers[i]));
    Label1.setCaption(std::to_string(file.Tempo));

    const std::int32_t bank = file.Numbers[8];
    for (int i = 0; i < 8; ++i) {
        if (!InMidiRange(file.Numbers[i])) LoadFails("note number out of range");
        if (!InMidiRange(bank)) LoadFails("bank out of range");
        Inst_name[i].setCaption(Module1.NoteNames[file.Numbers[i]][bank]);
    }
    SendShortMsg(201, static_cast<std::int16_t>(bank), 0);

    Module1.Resolution = file.Resolution;
    // The resolution knob takes the frame the tempo names.
    if (file.Tempo < 0) LoadFails("negative tempo");
    Image7.setPicture(Image4[file.Tempo % 4].picture());
    if (Module1.Resolution < 0 || Module1.Resolution > 4) LoadFails("resolution out of range");
    Image1.setPicture(Image3[Module1.Resolution].picture());
    // The timer takes its interval when the load ends, from what the panel then
    // shows; whether it runs is not changed.
    reachedInterval = true;
    if (!platform::stepInterval(CaptionValue(Label1), Module1.Resolution)) LoadFails("no interval for the tempo");

    wheel.Pintar(wheel.MarkerStep());
    form5().Prepare_Undo();
}

// A file may hold numbers the dials, playback and the next save cannot take. The
// steps store them as they come; once the load has ended, whether it succeeded or
// failed, each such value is put back to the one it replaced: a note number or the
// bank outside 0 to 127, a resolution outside 0 to 4, and a tempo that with the
// resolution then held gives no interval the playback timer takes. The old tempo
// need not fit the new resolution (7500 at resolution 0 is 8 ms, at 4 none), so
// when it does not, the resolution goes back too: the pair held before the load
// had an interval. Anything a save writes passes, a tempo outside 40 to 240 among it.
void Form2::KeepInRange(const HeldValues& before) {
    for (int i = 0; i < 9; ++i) {
        auto v = platform::textToNumber(Label3[i].caption());
        if (!v || !(*v >= 0 && *v <= 127)) Label3[i].setCaption(before.numbers[i]);
    }
    if (Module1.Resolution < 0 || Module1.Resolution > 4) Module1.Resolution = before.resolution;
    auto hasInterval = [this] {
        auto tempo = platform::textToNumber(Label1.caption());
        auto interval = tempo ? platform::stepInterval(*tempo, Module1.Resolution) : std::nullopt;
        return interval && *interval >= platform::Timer::kMinInterval && *interval <= platform::Timer::kMaxInterval;
    };
    if (hasInterval()) return;
    Label1.setCaption(before.tempo);
    if (hasInterval()) return;
    Module1.Resolution = before.resolution;
    Image1.setPicture(Image3[Module1.Resolution].picture());
}

// ---------------------------------------------------------------- Load, Save, light

void Form2::Label5_MouseMove(int Index) {
    Label5[Index].setForeColor(LitLabel);
    Label5[Index ^ 1].setForeColor(1);
    HoverLabel = static_cast<std::int16_t>(Index);
    // A running timer keeps its second: the light still goes within one.
    Timer1.setEnabled(true);
}

void Form2::Timer1_Timer() { Label5[HoverLabel].setForeColor(1); }

void Form2::Label5_Click(int Index) {
    try {
        if (Index == 0) LoadCommand();
        if (Index == 1) SaveCommand();
    } catch (...) {
        // Ends silently; what was done so far stays done.
    }
}

void Form2::LoadCommand() {
    DialogSettings.lpstrFilter = std::string("Pelko Psttern(*.Plk)") + '\0' + "*.plk" + '\0';
    DialogSettings.lpstrTitle = "Open File";
    DialogSettings.lpstrInitialDir = platform::programFolder() + "/Patterns";
    const DialogResult chosen = ShowOpen(handle(), -1);
    if (chosen.Cancelled != 0) return;
    // Of several files chosen at once the first is loaded; their folder then comes
    // without a closing separator.
    const std::string folder = chosen.Count > 1 ? chosen.Directory + "/" : chosen.Directory;
    LoadPattern(folder + chosen.FileNames[1]);
}

void Form2::SaveCommand() {
    DialogSettings.lpstrFilter = std::string("Pelko Pattern(*.Plk)") + '\0' + "*.Plk" + '\0';
    DialogSettings.lpstrTitle = "Save Map";
    DialogSettings.lpstrInitialDir = platform::programFolder() + "/Sounds Map";
    DialogSettings.Flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY;
    DialogSettings.lpstrDefExt = ".Map";
    DialogSettings.lpTemplateName = "Sem Titulo";
    const DialogResult chosen = ShowSave(handle(), -1);
    if (chosen.Cancelled != 0) return;
    SavePattern(chosen.Directory + chosen.FileNames[1]);
}

// ---------------------------------------------------------------- menu

void Form2::Label7_MouseDown() {
    Form4& menu = form4();
    menu.load();
    platform::Desktop::get().popupMenu(menu.Menu);
}
