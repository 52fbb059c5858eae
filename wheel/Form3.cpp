/*
 * Lays a see-through window of sector lines over the wheel and turns left and right presses on it
 * into mouse messages posted to form1(). The press point is packed as it arrives, with no offset
 * added, so the two windows' surfaces must line up.
 */
#include "wheel/Form3.h"

#include "state/Forms.h"
#include "platform/Services.h"
#include "wheel/Form1.h"
#include "wheel/WheelArt.h"

Form3::Form3() {
    scaleMode = platform::ScaleMode::Pixels;
    startPosition = platform::StartPosition::CenterOwner;
    setSizeTwips(7365, 7605);
    // Colour 0 is also the key that Form_Load passes to makeLayered; change one without the other
    // and the background stops being see-through.
    surface().setBackColor(0);
    surface().clear();
    Image1[0].placeTwips(420, 440, 6390, 6375);
    Image1[0].stretch = true;
    Image1[0].setPicture(WheelArt::overlayLines());
    Image1[0].setEnabled(false);
    onLoad = [this] { Form_Load(); };
    onMouseDown = [this](const platform::MouseArgs& a) { Form_MouseDown(a.button, a.shift, a.x, a.y); };
}

void Form3::Form_Load() { platform::makeLayered(*this, 0, 50, platform::kLwaColorKey); }

std::int32_t Form3::MakeDWord(float LoWord, float HiWord) { return platform::packPoint(LoWord, HiWord); }

void Form3::Form_MouseDown(std::int16_t Button, std::int16_t, float X, float Y) {
    const std::int32_t lParam = MakeDWord(X, Y);
    if (Button == platform::kLeftButton) platform::postPress(form1(), platform::kWmLButtonDown, 1, lParam);
    if (Button == platform::kRightButton) platform::postPress(form1(), platform::kWmRButtonDown, 2, lParam);
}
