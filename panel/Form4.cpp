#include "panel/Form4.h"

Form4::Form4() {}
