// Draws the program's art. The build keeps it in the program as runs of pixels:
//   art-pictures wheel|panel FILE   writes the runs as C++ for wheel/WheelArt.cpp or panel/PanelArt.cpp
// and for looking at a drawing while changing it:
//   art-pictures ppm FOLDER         writes every picture as a PPM file (transparent pixels chequered)
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/PackedPicture.h"
#include "tools/art/PanelArtDrawing.h"
#include "tools/art/WheelArtDrawing.h"

using platform::Picture;

namespace {

// The array's name is the picture's name plus "Runs", the same suffix packed() appends, so the two
// must change together.
void writeRuns(std::ostream& out, const std::string& name, const Picture& picture) {
    const auto runs = platform::packPixels(picture);
    out << "constexpr platform::PixelRun " << name << "Runs[] = {";
    // Eight runs go on a line: i % 8 is 0 for runs 0, 8 and 16, which begin a new one.
    for (std::size_t i = 0; i < runs.size(); ++i)
        out << (i % 8 ? " " : "\n    ") << "{" << runs[i].color << ", " << runs[i].count << "},";
    out << "\n};\n";
}

// Gives only the braced initializer, so that it serves both a single constant and an element of a
// list. The runs array it names must already be written, because std::size needs its declaration.
std::string packed(const std::string& name, const Picture& picture) {
    return "{" + std::to_string(picture.width()) + ", " + std::to_string(picture.height()) + ", " + name + "Runs, std::size(" +
           name + "Runs)}";
}

void writePicture(std::ostream& out, const std::string& name, const Picture& picture) {
    writeRuns(out, name, picture);
    out << "constexpr platform::PackedPicture " << name << packed(name, picture) << ";\n";
}

// Writes the run arrays of all the pictures before the list opens, since an array cannot be
// declared inside another's initializer. Picture 2 of kKnobFrames, for example, refers to
// kKnobFrames2Runs.
void writeList(std::ostream& out, const std::string& name, const std::vector<Picture>& pictures) {
    for (std::size_t k = 0; k < pictures.size(); ++k) writeRuns(out, name + std::to_string(k), pictures[k]);
    out << "constexpr platform::PackedPicture " << name << "[] = {";
    for (std::size_t k = 0; k < pictures.size(); ++k) out << "\n    " << packed(name + std::to_string(k), pictures[k]) << ",";
    out << "\n};\n";
}

void writeCursor(std::ostream& out, const std::string& name, const platform::Cursor& cursor) {
    writePicture(out, name, *cursor.image);
    out << "constexpr int " << name << "HotX = " << cursor.hotX << ", " << name << "HotY = " << cursor.hotY << ";\n";
}

// Treats any name but "wheel" as the panel; main lets only those two through.
bool writeSource(const std::string& which, const std::string& file) {
    std::ofstream out(file);
    out << "// Drawn by tools/art/art-pictures when the program is built; not to be edited.\n";
    if (which == "wheel") {
        writePicture(out, "kBackground", art::wheelBackground());
        writePicture(out, "kOverlayLines", art::wheelOverlayLines());
        writeCursor(out, "kPointer", art::wheelPointer());
    } else {
        writePicture(out, "kSlab", art::panelSlab());
        std::vector<Picture> knobs, symbols;
        // The two counts are the ranges of k given in PanelArtDrawing.h, 0 to 5 and 0 to 4.
        for (int k = 0; k < 6; ++k) knobs.push_back(art::knobFrame(k));
        for (int k = 0; k < 5; ++k) symbols.push_back(art::resolutionSymbol(k));
        writeList(out, "kKnobFrames", knobs);
        writeList(out, "kResolutionSymbols", symbols);
        writeCursor(out, "kHandPointer", art::handPointer());
    }
    // Closing flushes what is still buffered, so a failed last write shows in the stream's state
    // before it is returned. A file that could not be opened has left the stream failed as well.
    out.close();
    return static_cast<bool>(out);
}

void writePpm(const Picture& p, const std::filesystem::path& file) {
    // Binary mode keeps the pixel bytes from being changed where text mode translates line ends.
    std::ofstream out(file, std::ios::binary);
    out << "P6\n" << p.width() << " " << p.height() << "\n255\n";
    for (int y = 0; y < p.height(); ++y)
        for (int x = 0; x < p.width(); ++x) {
            platform::Color c = p.at(x, y);
            // The squares are 4 pixels wide: (4, 0) gives 1 and the lighter grey, (4, 4) gives 2,
            // so remainder 0 and the darker one.
            if (c == platform::kTransparent) c = ((x / 4 + y / 4) % 2) ? platform::rgb(90, 90, 90) : platform::rgb(60, 60, 60);
            const char rgb[3] = {char(platform::red(c)), char(platform::green(c)), char(platform::blue(c))};
            out.write(rgb, 3);
        }
}

void writePpms(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    writePpm(art::wheelBackground(), folder / "wheel_background.ppm");
    writePpm(art::wheelOverlayLines(), folder / "overlay_lines.ppm");
    writePpm(*art::wheelPointer().image, folder / "arrow.ppm");
    writePpm(art::panelSlab(), folder / "panel_slab.ppm");
    for (int k = 0; k < 6; ++k) writePpm(art::knobFrame(k), folder / ("knob" + std::to_string(k) + ".ppm"));
    for (int k = 0; k < 5; ++k) writePpm(art::resolutionSymbol(k), folder / ("symbol" + std::to_string(k) + ".ppm"));
    writePpm(*art::handPointer().image, folder / "hand.ppm");
}

}  // namespace

int main(int argc, char** argv) {
    // Any other number of arguments leaves the mode empty and ends at the usage text, so argv[2]
    // is read only when it exists.
    const std::string mode = argc == 3 ? argv[1] : "";
    if (mode == "wheel" || mode == "panel") {
        if (writeSource(mode, argv[2])) return 0;
        std::fprintf(stderr, "art-pictures: cannot write %s\n", argv[2]);
        // Status 1 means the file could not be written; 2 is kept for a wrong command line.
        return 1;
    }
    if (mode == "ppm") {
        writePpms(argv[2]);
        return 0;
    }
    std::fprintf(stderr, "usage: art-pictures wheel|panel FILE | art-pictures ppm FOLDER\n");
    return 2;
}
