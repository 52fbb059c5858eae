// The routines over Qt's own file dialog, on Qt's offscreen platform: the record's
// settings reach the dialog, the activation hook places it, the choice comes back.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QWindow>
#include <functional>
#include <string>

#include "dialogs/CommonDialog.h"
#include "platform/Desktop.h"
#include "platform/Numbers.h"
#include "platform/qt/QtBackend.h"
#include "tests/support/QtEnvironment.h"

using namespace platform;
using namespace std::string_literals;

namespace {

struct Seen {
    QString title;
    QStringList filters;
    QString directory;
    QString suffix;
    QFileDialog::FileMode mode = QFileDialog::AnyFile;
    QFileDialog::AcceptMode accept = QFileDialog::AcceptOpen;
    bool native = true;
    bool confirmOverwrite = false;
    Qt::WindowModality modality = Qt::NonModal;
    QRect frame;
};

class QtDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        DialogSettings = {};
        char tmpl[] = "/tmp/quillet-dialogs-XXXXXX";
        folder = mkdtemp(tmpl);
        for (const char* name : {"a.plk", "b.Plk", "c.txt"}) {
            QFile f(QString::fromStdString(folder + "/" + name));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        owner.scaleMode = ScaleMode::Pixels;
        owner.setSizeTwips(300 * 15, 200 * 15);
        owner.move(20 * 15, 30 * 15);
        owner.show();
        backend->pump();
    }
    void TearDown() override { QDir(QString::fromStdString(folder)).removeRecursively(); }

    // Runs step on the desktop's own timer until it returns true: while a dialog is
    // open, that is the user.
    void whileOpen(std::function<bool()> step) {
        timer.onTimer = [this, step] {
            ++ticks;
            if (step()) timer.setEnabled(false);
        };
        timer.setInterval(10);
        timer.setEnabled(true);
    }

    static QFileDialog* dialog() {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QFileDialog*>(top); d && d->isVisible()) return d;
        return nullptr;
    }

    static Seen look(QFileDialog* d) {
        Seen s;
        s.title = d->windowTitle();
        s.filters = d->nameFilters();
        s.directory = d->directory().absolutePath();
        s.suffix = d->defaultSuffix();
        s.mode = d->fileMode();
        s.accept = d->acceptMode();
        s.native = !d->testOption(QFileDialog::DontUseNativeDialog);
        s.confirmOverwrite = !d->testOption(QFileDialog::DontConfirmOverwrite);
        s.modality = d->windowModality();
        s.frame = d->frameGeometry();
        return s;
    }

    // Types into the name box and presses the accept button.
    static void type(QFileDialog* d, const QString& text) {
        auto* edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(edit, nullptr);
        edit->setText(text);
        static_cast<QDialog*>(d)->accept();
    }

    std::string folder;
    Window owner;
    Timer timer{owner};
    int ticks = 0;
};

TEST_F(QtDialogTest, OpenShowsTheSettingsOnTheScreenCentreAndReturnsSeveralFiles) {
    DialogSettings.lpstrFilter = "Pelko Psttern(*.Plk)\0*.plk\0Texts\0*.txt;*.text\0"s;
    DialogSettings.lpstrTitle = "Open File";
    DialogSettings.lpstrInitialDir = folder;
    Seen seen;
    whileOpen([&] {
        QFileDialog* d = dialog();
        if (!d || ticks < 3) return false;
        seen = look(d);
        type(d, QStringLiteral("\"a.plk\" \"b.Plk\""));
        return true;
    });
    const DialogResult r = ShowOpen(owner.handle(), 0);
    EXPECT_GE(ticks, 3);
    EXPECT_EQ(seen.title, "Open File");
    EXPECT_EQ(seen.filters, QStringList({"Pelko Psttern(*.Plk) (*.[pP][lL][kK])", "Texts (*.[tT][xX][tT] *.[tT][eE][xX][tT])"}));
    EXPECT_EQ(seen.directory.toStdString(), folder);
    EXPECT_EQ(seen.mode, QFileDialog::ExistingFiles);
    EXPECT_EQ(seen.accept, QFileDialog::AcceptOpen);
    EXPECT_FALSE(seen.native);
    // The desktop blocks the owner itself; Qt would block its owned windows too.
    EXPECT_EQ(seen.modality, Qt::NonModal);
    // Qt alone would have placed it over its owner.
    Desktop& d = Desktop::get();
    EXPECT_EQ(seen.frame.x(), roundHalfEven(d.screenWidthPx() / 2.0 - seen.frame.width() / 2.0));
    EXPECT_EQ(seen.frame.y(), roundHalfEven(d.screenHeightPx() / 2.0 - seen.frame.height() / 2.0));

    EXPECT_EQ(r.Cancelled, 0);
    ASSERT_EQ(r.Count, 2);
    EXPECT_EQ(r.Directory, folder);
    EXPECT_EQ(r.FileNames[1], "a.plk");
    EXPECT_EQ(r.FileNames[2], "b.Plk");
}

TEST_F(QtDialogTest, OpenOverTheOwnerShowsTheInitialFolderWithTheLastNameAndTakesOneFile) {
    // The last path chosen lies elsewhere: its name comes along, its folder does not.
    DialogSettings.lpstrFile = "/tmp/elsewhere/c.txt"s + '\0';
    DialogSettings.lpstrInitialDir = folder;
    DialogSettings.lpstrFilter = "Pelko Psttern(*.Plk)\0*.plk\0Texts\0*.txt\0"s;
    DialogSettings.nFilterIndex = 2;
    Seen seen;
    QString shownName;
    QString shownFilter;
    whileOpen([&] {
        QFileDialog* d = dialog();
        if (!d) return false;
        seen = look(d);
        shownName = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
        shownFilter = d->selectedNameFilter();
        static_cast<QDialog*>(d)->accept();
        return true;
    });
    const DialogResult r = ShowOpen(owner.handle(), -1);
    EXPECT_EQ(seen.directory.toStdString(), folder);
    EXPECT_EQ(shownName, "c.txt");
    EXPECT_EQ(shownFilter, "Texts");  // the caption alone is shown
    EXPECT_EQ(seen.frame.x(), roundHalfEven(20 + 150 - seen.frame.width() / 2.0));
    EXPECT_EQ(seen.frame.y(), roundHalfEven(30 + 100 - seen.frame.height() / 2.0));
    EXPECT_EQ(r.Count, 1);
    EXPECT_EQ(r.Directory, folder + "/");
    EXPECT_EQ(r.FileNames[1], "c.txt");
    EXPECT_EQ(DialogSettings.nFilterIndex, 2);
}

TEST_F(QtDialogTest, OpenOfANameThatDoesNotExistAsksBeforeTakingIt) {
    DialogSettings.lpstrInitialDir = folder;
    int asked = 0;
    bool typing = false;
    whileOpen([&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            // "No" first: the dialog stays open; then "Yes".
            box->button(asked++ == 0 ? QMessageBox::No : QMessageBox::Yes)->click();
            return asked == 2;
        }
        QFileDialog* d = dialog();
        if (!d || typing) return false;
        // The question runs its own loop: not from inside this timer's tick.
        typing = true;
        QMetaObject::invokeMethod(
            d,
            [&, d] {
                type(d, QStringLiteral("fresh.plk"));
                typing = false;
            },
            Qt::QueuedConnection);
        return false;
    });
    const DialogResult r = ShowOpen(owner.handle(), -1);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(r.Cancelled, 0);
    EXPECT_EQ(r.Directory, folder + "/");
    EXPECT_EQ(r.FileNames[1], "fresh.plk");
    EXPECT_FALSE(QFile::exists(QString::fromStdString(folder + "/fresh.plk")));
}

TEST_F(QtDialogTest, SaveAsksBeforeOverwritingAndAddsTheShownTypesExtension) {
    DialogSettings.lpstrFilter = "Pelko Pattern(*.Plk)\0*.Plk\0"s;
    DialogSettings.lpstrTitle = "Save Map";
    DialogSettings.lpstrInitialDir = folder;
    DialogSettings.Flags = 6;
    DialogSettings.lpstrDefExt = ".Map";
    DialogSettings.lpTemplateName = "Sem Titulo";
    Seen seen;
    whileOpen([&] {
        QFileDialog* d = dialog();
        if (!d) return false;
        seen = look(d);
        type(d, QStringLiteral("new"));
        return true;
    });
    const DialogResult r = ShowSave(owner.handle(), -1);
    EXPECT_EQ(seen.title, "Save Map");
    EXPECT_EQ(seen.accept, QFileDialog::AcceptSave);
    EXPECT_TRUE(seen.confirmOverwrite);
    // The type shown has a plain extension, so a bare name takes it and the open
    // dialog's "*.plk" finds the file again; the default extension is the fallback.
    EXPECT_EQ(seen.suffix, "Plk");
    EXPECT_EQ(r.Cancelled, 0);
    EXPECT_EQ(r.Directory, folder + "/");
    EXPECT_EQ(r.FileNames[1], "new.Plk");
}

TEST_F(QtDialogTest, ATypeWithoutAPlainExtensionFallsBackToTheDefaultExtension) {
    DialogSettings.lpstrFilter = "All(*.*)\0*.*\0"s;
    DialogSettings.lpstrInitialDir = folder;
    DialogSettings.Flags = 6;
    DialogSettings.lpstrDefExt = ".Map";
    Seen seen;
    whileOpen([&] {
        QFileDialog* d = dialog();
        if (!d) return false;
        seen = look(d);
        type(d, QStringLiteral("other"));
        return true;
    });
    const DialogResult r = ShowSave(owner.handle(), -1);
    EXPECT_EQ(seen.suffix, "Map");
    EXPECT_EQ(r.FileNames[1], "other.Map");
}

TEST_F(QtDialogTest, ACancelGivesTheCancelResult) {
    whileOpen([&] {
        QFileDialog* d = dialog();
        if (!d) return false;
        d->reject();
        return true;
    });
    const DialogResult r = ShowSave(owner.handle(), -1);
    EXPECT_EQ(r.Cancelled, -1);
    EXPECT_EQ(r.Count, 0);
    EXPECT_TRUE(r.FileNames.empty());
}

// The program's window tree: a panel that owns the wheel, which owns an overlay lying
// exactly over it. A dialog over the panel leaves the wheel and the overlay their
// presses, and the panel takes none.
TEST_F(QtDialogTest, ADialogOverThePanelLeavesTheWheelAndItsOverlayTheirPresses) {
    Window wheel, overlay;
    for (Window* w : {&wheel, &overlay}) {
        w->scaleMode = ScaleMode::Pixels;
        w->setSizeTwips(200 * 15, 200 * 15);
        w->move(400 * 15, 30 * 15);
    }
    wheel.surface().setBackColor(rgb(255, 255, 255));
    // The overlay shows its left half only; its right half is its colour key.
    overlay.surface().setBackColor(0);
    overlay.surface().fillColor = rgb(0, 0, 255);
    overlay.surface().foreColor = rgb(0, 0, 255);
    overlay.setLayeredAttributes(0, 255, kLwaColorKey);
    wheel.show(&owner);
    overlay.show(&wheel);
    Picture half(100, 200, rgb(0, 0, 255));
    overlay.surface().blit(half, 0, 0);
    int ownerPresses = 0, wheelPresses = 0, overlayPresses = 0;
    owner.onMouseDown = [&](const MouseArgs&) { ++ownerPresses; };
    wheel.onMouseDown = [&](const MouseArgs&) { ++wheelPresses; };
    overlay.onMouseDown = [&](const MouseArgs&) { ++overlayPresses; };
    auto osWindowAt = [](int x, int y) -> QWindow* {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible() && !qobject_cast<QFileDialog*>(top) && top->geometry().topLeft() == QPoint(x, y))
                return top->windowHandle();
        return nullptr;
    };
    for (int i = 0; i < 20; ++i) backend->pump();
    QWindow* panelOs = osWindowAt(20, 30);
    QWindow* wheelOs = osWindowAt(400, 30);
    ASSERT_NE(panelOs, nullptr);
    ASSERT_NE(wheelOs, nullptr);
    ASSERT_EQ(wheelOs->transientParent(), panelOs);

    bool pressed = false;
    whileOpen([&] {
        QFileDialog* d = dialog();
        if (!d) return false;
        if (!pressed) {
            pressed = true;
            QTest::mouseClick(wheelOs, Qt::LeftButton, {}, QPoint(50, 100));   // the overlay
            QTest::mouseClick(wheelOs, Qt::LeftButton, {}, QPoint(150, 100), 600);  // the wheel
            QTest::mouseClick(panelOs, Qt::LeftButton, {}, QPoint(50, 50), 600);
            return false;
        }
        d->reject();
        return true;
    });
    const DialogResult r = ShowOpen(owner.handle(), -1);
    EXPECT_EQ(r.Cancelled, -1);
    EXPECT_EQ(overlayPresses, 1);
    EXPECT_EQ(wheelPresses, 1);
    EXPECT_EQ(ownerPresses, 0);
    // Once the dialog is gone the panel takes presses again.
    QTest::mouseClick(panelOs, Qt::LeftButton, {}, QPoint(50, 50), 600);
    EXPECT_EQ(ownerPresses, 1);
}

}  // namespace
