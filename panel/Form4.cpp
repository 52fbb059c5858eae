/*
 * Builds the menu tree once, in the constructor, and acts on its two links. Inner entries are made
 * first and handed to the entry that holds them, and the finished root lands in Menu. Choosing a
 * link entry calls opt_Click with its number, which passes the address to the platform's opener.
 */
#include "panel/Form4.h"

#include <string>
#include <utility>

#include "platform/Shell.h"

using platform::MenuItem;

namespace {

// The last field starts empty; entries that act get their handler afterwards.
MenuItem Entry(std::string caption, std::vector<MenuItem> children = {}) {
    return MenuItem{std::move(caption), std::move(children), {}};
}

}  // namespace

Form4::Form4() {
    MenuItem mail = Entry("E-Mail");
    // Set before mail is handed to its parent below. The handler holds this, so the entry must not
    // be clicked once the form is gone.
    mail.onClick = [this] { opt_Click(1); };
    MenuItem home = Entry("Home Page");
    home.onClick = [this] { opt_Click(2); };
    MenuItem nome = Entry("Dravon Kellisar", {std::move(mail), std::move(home)});

    // The blanks line up the "=" signs in the menu's font.
    MenuItem help = Entry("Help", {
        Entry("Right Button on the circle               = Mark"),
        Entry("Left Button on the circle                 = Unmark"),
        Entry("SHIFT + Right Button on Sector     = Select Sector"),
        Entry("SHIFT + Left Button on Sector       = Paste Selected Sectors"),
        Entry("ALT + Right Button                         = Undo"),
        Entry("ALT + Left Button                           = Redo"),
    });
    MenuItem reg = Entry("Register", {
        Entry("       ***        This is FREE        ***"),
        Entry("If you like this program,"),
        Entry("then  please consider a donation"),
        Entry("to its author."),
    });

    Menu = Entry("Menu", {Entry("About", {std::move(nome)}), std::move(help), std::move(reg)});
}

void Form4::opt_Click(std::int16_t Index) {
    // Any Index but 1 or 2 fails both tests and does nothing.
    try {
        // What the opener makes of the request is not our concern.
        if (Index == 1) (void)platform::shellOpen(AuthorMailLink);
        if (Index == 2) (void)platform::shellOpen(AuthorHomePage);
    } catch (...) {
    }
}
