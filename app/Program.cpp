#include "app/Program.h"

#include <stdexcept>

#include "state/Forms.h"
#include "state/Module1.h"
#include "panel/Form2.h"
#include "panel/Form4.h"
#include "sectors/Form5.h"
#include "wheel/Form1.h"
#include "wheel/Form3.h"

namespace {
Program* current = nullptr;

Program& running() {
    if (!current) throw std::logic_error("no program is running");
    return *current;
}
}  // namespace

Form1& form1() { return *running().wheel; }
Form2& form2() { return *running().panel; }
Form3& form3() { return *running().clickThrough; }
Form4& form4() { return *running().menu; }
Form5& form5() { return *running().sectors; }

Program::Program() {
    current = this;
    Module1 = Module1State{};
    panel = std::make_unique<Form2>();
    wheel = std::make_unique<Form1>();
    clickThrough = std::make_unique<Form3>();
    menu = std::make_unique<Form4>();
    sectors = std::make_unique<Form5>();
}

Program::~Program() {
    sectors.reset();
    menu.reset();
    clickThrough.reset();
    wheel.reset();
    panel.reset();
    if (current == this) current = nullptr;
}

void Program::start() { panel->show(); }
