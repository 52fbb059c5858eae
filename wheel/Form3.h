#pragma once
// The click-through overlay: the sixteen sector lines, lying over the wheel.
// Black is see-through; a left or right press on a line goes on to the wheel as a
// posted press.
#include <cstdint>

#include "platform/Desktop.h"

class Form3 : public platform::Window {
public:
    Form3();

    // The press point packed into a mouse-message parameter: x in the low 16 bits,
    // y in the high 16 bits.
    std::int32_t MakeDWord(float LoWord, float HiWord);

    platform::ControlArray<platform::Image> Image1{*this, 1};

private:
    void Form_Load();
    void Form_MouseDown(std::int16_t Button, std::int16_t Shift, float X, float Y);
};
