#pragma once
// The running program with a private folder for pattern files and helpers to build
// files, read them and see what is on the wheel.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "panel/PatternFile.h"
#include "sectors/Form5.h"
#include "tests/support/ProgramFixture.h"

inline std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
inline void writeAll(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

class PatternsTest : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        start();
        folder = runtimeDir + "/files";
        std::filesystem::create_directory(folder);
    }
    std::string path(const std::string& name) const { return folder + "/" + name; }

    // A file as the program saves it right after start-up: empty 4/4 wheel, default panel.
    static PatternRecord startupRecord() {
        PatternRecord r;
        r.Cells.fill(White);
        r.Cells[256] = 0;
        r.Signature = -1;
        for (int i = 0; i < 8; ++i) r.Numbers[i] = 35 + i;
        r.Numbers[8] = 0;
        r.Tempo = 120;
        r.Resolution = 2;
        return r;
    }
    // A recognisable pattern: every fifth cell in use holds an instrument colour.
    static PatternRecord paintedRecord(bool fourFour = true) {
        PatternRecord r = startupRecord();
        const int cells = fourFour ? 256 : 192;
        for (int n = 0; n < cells; n += 5) r.Cells[n] = InstrumentColors[(n / 5) % 8];
        r.Signature = fourFour ? -1 : 0;
        return r;
    }
    std::string saveRecord(const std::string& name, const PatternRecord& r) {
        writeAll(path(name), EncodePattern(r));
        return path(name);
    }

    // The cells now on the wheel, 256 in 4/4 or 192 in 3/4; CellColors keeps its other
    // elements.
    std::vector<Color> onWheel() {
        const double step = wheel().MarkerStep();
        const auto held = Module1.CellColors;
        wheel().Capture(step);
        std::vector<Color> cells(Module1.CellColors.begin(), Module1.CellColors.begin() + (step == 5.625 ? 256 : 192));
        Module1.CellColors = held;
        return cells;
    }
    static std::vector<Color> cellsOf(const PatternRecord& r, int count) {
        return {r.Cells.begin(), r.Cells.begin() + count};
    }
    bool wheelIsEmpty() {
        for (Color c : onWheel())
            if (c != White) return false;
        return true;
    }
    // Puts a pattern on the wheel in 4/4.
    void paintWheel(const PatternRecord& r) {
        Module1.CellColors = r.Cells;
        wheel().Label2_DblClick(0);
        wheel().Pintar(5.625);
    }

    std::vector<std::uint32_t> programChanges() const {
        std::vector<std::uint32_t> p;
        for (auto& m : midi->messages)
            if ((m.message & 0xFF) == 0xC9) p.push_back(m.message);
        return p;
    }
    std::vector<std::string> names() {
        std::vector<std::string> n;
        for (int i = 0; i < 8; ++i) n.push_back(panel().Inst_name[i].caption());
        return n;
    }
    std::vector<std::string> numbers() {
        std::vector<std::string> n;
        for (int i = 0; i < 9; ++i) n.push_back(panel().Label3[i].caption());
        return n;
    }
    // A screen point at which the desktop's routing reaches the panel's control c.
    std::pair<int, int> pointOn(const platform::Control& c) {
        auto& desktop = platform::Desktop::get();
        const int left = static_cast<int>(c.leftTwips() / 15), top = static_cast<int>(c.topTwips() / 15);
        for (int y = top; y < top + c.heightTwips() / 15; ++y)
            for (int x = left; x < left + c.widthTwips() / 15; ++x) {
                const int sx = panel().pixelLeft() + x, sy = panel().pixelTop() + y;
                if (desktop.windowAt(sx, sy) == &panel() && panel().controlAt(x + 0.5f, y + 0.5f) == &c)
                    return {sx, sy};
            }
        ADD_FAILURE() << "no point reaches the control";
        return {0, 0};
    }

    platform::PictureRef frame(int k) { return panel().Image4[k].picture(); }
    platform::PictureRef symbol(int k) { return panel().Image3[k].picture(); }

    std::string folder;
};
