#pragma once
#include <memory>

class Form1;
class Form2;
class Form3;
class Form4;
class Form5;

// One run of the program: the shared state from its start values and every window.
// Creating it makes the forms; start() loads the panel, which opens the rest.
class Program {
public:
    Program();
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    void start();

    std::unique_ptr<Form2> panel;
    std::unique_ptr<Form1> wheel;
    std::unique_ptr<Form3> clickThrough;
    std::unique_ptr<Form4> menu;
    std::unique_ptr<Form5> sectors;
};
