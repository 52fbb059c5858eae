// Every instrument name of our names file fits the visible part of its label on the
// panel, measured and drawn with the Qt backend's real text (Qt's offscreen platform).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app/Program.h"
#include "panel/Form2.h"
#include "platform/ProgramFolder.h"
#include "state/Forms.h"
#include "state/Module1.h"
#include "tests/support/QtEnvironment.h"
#include "wheel/NamesFile.h"

TEST(PanelNames, EveryNameFitsItsLabelBesideTheKnob) {
    Program program;
    ReadNamesFile(platform::programFolder() + "/pelkopth.ini");
    Form2& panel = form2();
    const platform::Label& label = panel.Inst_name[0];
    const platform::Image& knob = panel.Image8[0];
    const int left = static_cast<int>(label.leftTwips() / 15), width = static_cast<int>(label.widthTwips() / 15);
    const int height = static_cast<int>(label.heightTwips() / 15);
    // The knob lies over the label's first pixels; the border takes one more on each side.
    const int covered = static_cast<int>((knob.leftTwips() + knob.widthTwips()) / 15) - left;
    ASSERT_GT(covered, 0);
    const int firstFree = covered, lastFree = width - 2;
    const platform::Color back = label.backColor;
    int names = 0;
    for (int bank = 0; bank < 128; ++bank) {
        if (!Module1.BankDefined[bank]) continue;
        for (int note = 0; note < 128; ++note) {
            const std::string& name = Module1.NoteNames[note][bank];
            if (name.empty()) continue;
            ++names;
            const platform::TextSize size = backend->measureText(name, label.font);
            EXPECT_LE(size.width, lastFree - firstFree + 1) << name;
            // Drawn as the label draws it: centred, clipped to the label.
            platform::Picture p(width, height, back);
            backend->drawText(p, 0, 0, width, height, name, label.font, label.foreColor(), label.alignment);
            int minX = width, maxX = -1;
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    if (p.at(x, y) != back) minX = std::min(minX, x), maxX = std::max(maxX, x);
            EXPECT_GE(minX, firstFree) << name << " runs under the knob";
            EXPECT_LE(maxX, lastFree) << name << " runs over the right border";
        }
    }
    EXPECT_GT(names, 47);
}
