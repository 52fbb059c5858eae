/*
 * Begins a run, resets the shared state and makes three windows; the destructor drops the windows
 * in reverse order and calls endRun last.
 */
#include "app/Program.h"

#include "panel/Form2.h"
#include "panel/Form4.h"
#include "sectors/Form5.h"
#include "state/Module1.h"
#include "wheel/Form1.h"
#include "wheel/Form3.h"

Program::Program() {
    beginRun(*this);
    Module1 = Module1State{};
    panel = std::make_unique<Form2>();
    wheel = std::make_unique<Form1>();
    clickThrough = std::make_unique<Form3>();
}

Program::~Program() {
    // Either may still be null if never made; reset() then does nothing.
    sectors.reset();
    menu.reset();
    clickThrough.reset();
    wheel.reset();
    panel.reset();
    endRun(*this);
}

void Program::start() { panel->show(); }

void Program::makeMenu() { menu = std::make_unique<Form4>(); }

void Program::makeSectors() { sectors = std::make_unique<Form5>(); }
