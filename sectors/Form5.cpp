#include "sectors/Form5.h"

Form5::Form5() {
    scaleMode = platform::ScaleMode::Pixels;
    startPosition = platform::StartPosition::CenterOwner;
    setSizeTwips(7365, 7605);
}
