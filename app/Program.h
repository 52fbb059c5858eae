#pragma once
#include "state/Forms.h"

// One run of the program: the shared state from its start values and every window.
// Creating it makes the forms; start() loads the panel, which opens the rest.
class Program : public Forms {
public:
    Program();
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    void start();
};
