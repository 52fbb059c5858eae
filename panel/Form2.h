#pragma once
// The control panel, the start-up window: instrument rows, dials, Load, Save, menu, close.
// Each of the eight rows has its swatch, note dial and name; further dials set the bank,
// the tempo and the resolution.
#include <array>
#include <cstdint>
#include <string>

#include "panel/PatternFile.h"
#include "platform/Desktop.h"

class Form2 : public platform::Window {
public:
    Form2();

    // Row swatches and their press areas, note labels (8 is the bank), knobs, names.
    platform::ControlArray<platform::Shape> Shape1{*this, 8};
    platform::ControlArray<platform::Image> Image2{*this, 8};
    platform::ControlArray<platform::Label> Label3{*this, 9};
    platform::ControlArray<platform::Label> Inst_name{*this, 8};
    platform::ControlArray<platform::Image> Image8{*this, 8};
    platform::Image Image6{*this};
    platform::ControlArray<platform::Label> Label4{*this, 3};
    platform::Label Label1{*this};
    platform::Image Image5{*this};
    platform::Image Image1{*this};
    platform::Label Label6{*this};
    platform::Image Image7{*this};
    platform::ControlArray<platform::Image> Image4{*this, 6};
    platform::ControlArray<platform::Image> Image3{*this, 5};
    platform::ControlArray<platform::Label> Label5{*this, 2};
    platform::Label Label7{*this};
    platform::Label Label2{*this};
    platform::Timer Timer1{*this};

    // The dials' tracking values, kept for the whole run.
    std::int16_t NoteLastY = 0;
    std::int16_t NoteMoveCount = 0;
    std::int16_t NoteFrame = 0;
    std::int16_t TempoLastY = 0;
    std::int16_t ResLastY = 0;
    std::int16_t ResMoveCount = 0;
    std::int16_t ResValue = 0;

    // The Load or Save label the mouse last moved over (0 Load, 1 Save).
    std::int16_t HoverLabel = 0;

    void Image2_MouseDown(int Index);
    // The note dial of rows 0 to 7 and the bank dial (Index 8).
    void Label3_MouseMove(int Index, std::int16_t Button, float Y);
    void TempoDial(std::int16_t Button, float Y);
    void ResolutionDial(std::int16_t Button, float Y);
    void Label2_Click();

    // Load (0) and Save (1): a dialog over the panel, then the pattern file. Any
    // failure ends the command silently.
    void Label5_Click(int Index);
    // Lights the label under the mouse; Timer1 puts it out again.
    void Label5_MouseMove(int Index);
    void Timer1_Timer();
    // Pops up the menu of Form4 at the pointer, whatever the button.
    void Label7_MouseDown();

    // Only the Load and Save commands call these; a failure is thrown to them.
    void SavePattern(const std::string& path);
    void LoadPattern(const std::string& path);

private:
    void Form_Load();
    void Form_Resize();
    void Form_QueryUnload(bool& cancel);
    void LoadCommand();
    void SaveCommand();
    // What a load may replace with a value out of range, to be put back.
    struct HeldValues {
        std::array<std::string, 9> numbers;
        std::string tempo;
        std::int16_t resolution;
    };
    // Sets reachedInterval once it comes to the step that sets the interval.
    void ApplyPattern(const PatternRecord& file, bool& reachedInterval);
    void KeepInRange(const HeldValues& before);
};
