/*
 * Keeps a bare, non-owning pointer to the current run and looks every form up through it, so
 * endRun has to be called before that Forms object is destroyed.
 */
#include "state/Forms.h"

#include <stdexcept>

namespace {
Forms* current = nullptr;

Forms& running() {
    if (!current) throw std::logic_error("no program is running");
    return *current;
}
}  // namespace

void beginRun(Forms& forms) { current = &forms; }

void endRun(const Forms& forms) {
    if (current == &forms) current = nullptr;
}

Form1& form1() { return *running().wheel; }
Form2& form2() { return *running().panel; }
Form3& form3() { return *running().clickThrough; }
Form4& form4() {
    Forms& f = running();
    // makeMenu must fill menu, as it is dereferenced right after.
    if (!f.menu) f.makeMenu();
    return *f.menu;
}

Form5& form5() {
    Forms& f = running();
    if (!f.sectors) f.makeSectors();
    return *f.sectors;
}
