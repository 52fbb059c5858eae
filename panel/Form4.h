#pragma once
// The menu window: never shown, it holds the panel's pop-up menu (About, Help, Register).
// About offers the author's mail link and home page; only those two entries act.
#include <cstdint>

#include "platform/Desktop.h"

// Where the About entries lead.
inline constexpr const char* AuthorMailLink = "mailto:omnel.quillet@example.org";
inline constexpr const char* AuthorHomePage = "https://example.org/omnel-quillet";

class Form4 : public platform::Window {
public:
    Form4();

    // The pop-up's root; its three entries are what pops up.
    platform::MenuItem Menu;

    // Index 1 opens the mail link, 2 the home page; any error is swallowed.
    void opt_Click(std::int16_t Index);
};
