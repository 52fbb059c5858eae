#pragma once
// The busiest playback a user can set: tempo 240 at 16 steps a beat (a tick every
// 16 ms), with the outer ring of all 64 columns painted so every step sounds a note.
#include "panel/Form2.h"
#include "state/Forms.h"
#include "state/Module1.h"
#include "wheel/Form1.h"

inline void SetUpFastestPlay() {
    Form1& wheel = form1();
    form2().Label1.setCaption("240");
    Module1.Resolution = 4;
    wheel.Timer1.setInterval(16);
    for (int c = 0; c < 64; ++c) {
        Module1.AngleRad = static_cast<double>(Module1.DegToRad) * static_cast<float>(c * 5.625);
        WheelPoint p = PointAtDistance(200);
        wheel.FillCellAt(1, 0, p.x, p.y);
    }
}
