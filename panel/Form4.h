#pragma once
// A hidden window that holds the panel's pop-up menu.
#include "platform/Desktop.h"

class Form4 : public platform::Window {
public:
    Form4();
};
