#pragma once
#include "state/Forms.h"

// One run of the program: the shared state from its start values and every window.
// Creating it makes the panel, the wheel and its click-through overlay, the rest are
// made when first named; start() loads the panel, which opens the rest.
class Program : public Forms {
public:
    Program();
    ~Program() override;
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    void start();

    void makeMenu() override;
    void makeSectors() override;
};
