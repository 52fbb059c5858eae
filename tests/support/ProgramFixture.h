/*
 * Builds the program afresh for each test, on a headless screen and with MIDI output recorded
 * instead of played. Construction and start are separate steps, so a test can arrange failures or
 * a sibling before calling start(). Tests then act through the screen or the forms and read the
 * results from the forms and the recorder.
 */
#pragma once
// The whole program on the headless desktop, with the MIDI recorder as device 0 and
// a private link directory.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "state/Forms.h"
#include "state/Module1.h"
#include "app/Program.h"
#include "panel/Form2.h"
#include "platform/Midi.h"
#include "platform/ProgramFolder.h"
#include "wheel/NamesFile.h"
#include "platform/headless/Headless.h"
#include "sectors/Form5.h"
#include "wheel/Form1.h"
#include "wheel/Form3.h"

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/quillet-test-XXXXXX";
        runtimeDir = mkdtemp(tmpl);
        setenv("XDG_RUNTIME_DIR", runtimeDir.c_str(), 1);
        auto recorder = std::make_unique<platform::midi::Recorder>();
        // Keeps a plain pointer before ownership moves to the provider.
        midi = recorder.get();
        platform::midi::setProvider(std::move(recorder));
        program = std::make_unique<Program>();
    }
    void start() { program->start(); }
    void TearDown() override {
        // The program goes first, while its directory still exists.
        program.reset();
        std::string cmd = "rm -rf '" + runtimeDir + "'";
        (void)std::system(cmd.c_str());
    }

    Form1& wheel() { return form1(); }
    Form2& panel() { return form2(); }
    Form5& sectors() { return form5(); }
    // Screen point of a wheel pixel.
    int sx(double x) { return wheel().pixelLeft() + static_cast<int>(std::nearbyint(x)); }
    int sy(double y) { return wheel().pixelTop() + static_cast<int>(std::nearbyint(y)); }
    std::string tempo() { return panel().Label1.caption(); }
    // Note-ons recorded so far, as note numbers.
    std::vector<int> notes() const {
        std::vector<int> n;
        // The low byte 0x99 is a note-on on channel 10 and the next byte is the note: 0x7F2399
        // gives 35.
        for (auto& m : midi->messages)
            if ((m.message & 0xFF) == 0x99) n.push_back(static_cast<int>((m.message >> 8) & 0xFF));
        return n;
    }

    platform::HeadlessBackend screen;
    platform::midi::Recorder* midi = nullptr;
    std::unique_ptr<Program> program;
    std::string runtimeDir;
};
