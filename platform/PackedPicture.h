#pragma once
// Pictures kept in the binary as runs of one colour, so art drawn at build time
// costs the program only a copy when it starts.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/Raster.h"

namespace platform {

struct PixelRun {
    Color color;
    std::uint32_t count;
};

// The runs follow the rows from the top, left to right; a run may go on into the next row.
struct PackedPicture {
    int width;
    int height;
    const PixelRun* runs;
    std::size_t runCount;
};

std::vector<PixelRun> packPixels(const Picture& picture);
// Pixels the runs leave out stay 0; runs past the last pixel are dropped.
Picture unpack(const PackedPicture& packed);
// Draws the picture with its top-left corner at the target's, inside the target's
// clip, as Picture::blit would draw it unpacked: transparent pixels are skipped.
void drawPacked(Picture& target, const PackedPicture& packed);

// Unpacks the pictures on a worker, for the first drawing of each: walking the runs
// of a large picture costs the first window about a millisecond, which the worker
// spends while the program's start-up waits on other things. The first drawPacked
// of each copies its unpacked pixels, then frees them; later ones walk the runs.
// The runs must outlive the work.
void unpackAhead(std::vector<const PackedPicture*> pictures);

}  // namespace platform
