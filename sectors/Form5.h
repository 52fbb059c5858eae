#pragma once
// The sector overlay: a faint disc over the wheel cut into 16 sectors, for selecting
// and pasting sectors, with the undo ring.
#include "platform/Desktop.h"

class Form5 : public platform::Window {
public:
    Form5();
};
