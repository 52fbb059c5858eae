#pragma once
// The program's windows, reached by name from one another as the forms of one
// program do. They exist while a Program does (app/Program.h).
class Form1;
class Form2;
class Form3;
class Form4;
class Form5;

Form1& form1();
Form2& form2();
Form3& form3();
Form4& form4();
Form5& form5();
