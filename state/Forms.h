#pragma once
// The program's windows, reached by name from one another as the forms of one
// program do. A Program (app/Program.h) makes them and hands them over for its run.
#include <memory>

class Form1;
class Form2;
class Form3;
class Form4;
class Form5;

// The windows of one run. The panel, the wheel and its click-through overlay are made
// with the run; the menu and the sector overlay when first named, as the toolkit makes
// a form on first use, so that the wheel is on the screen before they cost anything.
struct Forms {
    virtual ~Forms() = default;
    std::unique_ptr<Form2> panel;
    std::unique_ptr<Form1> wheel;
    std::unique_ptr<Form3> clickThrough;
    std::unique_ptr<Form4> menu;
    std::unique_ptr<Form5> sectors;

    virtual void makeMenu() = 0;
    virtual void makeSectors() = 0;
};

// The run the lookups answer from. Ending a run that is not the current one leaves
// the current one in place.
void beginRun(Forms& forms);
void endRun(const Forms& forms);

// Each throws std::logic_error when no run is current.
Form1& form1();
Form2& form2();
Form3& form3();
Form4& form4();
Form5& form5();
