#pragma once
// The control panel, the program's start-up window: instrument rows, the note, bank,
// tempo and resolution dials, Load and Save, the menu label and the close label.
#include <cstdint>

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

    void Image2_MouseDown(int Index);
    // The note dial of rows 0 to 7 and the bank dial (Index 8).
    void Label3_MouseMove(int Index, std::int16_t Button, float Y);
    void TempoDial(std::int16_t Button, float Y);
    void ResolutionDial(std::int16_t Button, float Y);
    void Label2_Click();

private:
    void Form_Load();
    void Form_Resize();
    void Form_QueryUnload(bool& cancel);
    void SetPlaybackInterval();
};
