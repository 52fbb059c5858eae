#include "platform/midi/SystemMidi.h"

#include <RtMidi.h>

#include <algorithm>
#include <thread>

#include "platform/Clock.h"
#include "platform/midi/GmSynth.h"

namespace platform::midi {
namespace {

// Device 0: the GM synthesizer. Opening creates the audio output at once, so that a
// machine without one fails here; the soundfont is loaded on a worker thread and
// the messages sent meanwhile wait in the synth's queue.
class SynthDevice final : public OutputDevice {
public:
    static constexpr int kPeriodFrames = 256;

    static std::unique_ptr<OutputDevice> open(int& error) {
        const std::string soundFont = findGmSoundFont();
        std::unique_ptr<GmSynth> gm = soundFont.empty() ? nullptr : GmSynth::create();
        if (!gm) {
            error = kDeviceFailed;
            return nullptr;
        }
        std::unique_ptr<SynthDevice> device(new SynthDevice(std::move(gm)));
        if (!device->startAudio()) {
            error = kDeviceFailed;
            return nullptr;
        }
        device->loader_ = std::thread([synth = device->gm_.get(), soundFont] {
            synth->loadSoundFont(soundFont);
        });
        error = kOk;
        return device;
    }

    ~SynthDevice() override { stop(); }

    void send(std::uint32_t message, double stampMs) override { gm_->post(message, stampMs); }

    int close() override {
        stop();
        return kOk;
    }

private:
    explicit SynthDevice(std::unique_ptr<GmSynth> gm) : gm_(std::move(gm)), clock_(&platform::clock()) {}

    bool startAudio() {
        // Blocks of 256 frames (6 ms) keep the audio thread's wake-ups few; timing does
        // not suffer, as messages land at sample offsets inside a block. Four of them make
        // the ALSA buffer as long as FluidSynth's default one.
        fluid_settings_setint(gm_->settings(), "audio.period-size", kPeriodFrames);
        fluid_settings_setint(gm_->settings(), "audio.periods", 4);
        // The user's sound server first, then the sound card directly.
        for (const char* name : {"pulseaudio", "alsa"}) {
            fluid_settings_setstr(gm_->settings(), "audio.driver", name);
            driver_ = new_fluid_audio_driver2(gm_->settings(), &SynthDevice::renderAudio, this);
            if (driver_ != nullptr) return true;
        }
        return false;
    }

    void stop() {
        // The audio thread goes first: it is the only other user of the synth.
        if (driver_ != nullptr) {
            delete_fluid_audio_driver(driver_);
            driver_ = nullptr;
        }
        if (loader_.joinable()) loader_.join();
    }

    static int renderAudio(void* data, int len, int /*nfx*/, float* /*fx*/[], int nout, float* out[]) {
        auto* self = static_cast<SynthDevice*>(data);
        if (nout < 2) return FLUID_FAILED;
        self->gm_->render(len, out[0], out[1], self->clock_->nowMs());
        for (int i = 2; i < nout; ++i) std::fill(out[i], out[i] + len, 0.0f);
        return FLUID_OK;
    }

    std::unique_ptr<GmSynth> gm_;
    const Clock* clock_;
    fluid_audio_driver_t* driver_ = nullptr;
    std::thread loader_;
};

// Devices 1 and up: an ALSA sequencer port each; messages go out at once.
class PortDevice final : public OutputDevice {
public:
    explicit PortDevice(std::unique_ptr<RtMidiOut> out) : out_(std::move(out)) {}

    void send(std::uint32_t message, double /*stampMs*/) override {
        const unsigned char bytes[3] = {static_cast<unsigned char>(message & 0xFF),
                                        static_cast<unsigned char>((message >> 8) & 0xFF),
                                        static_cast<unsigned char>((message >> 16) & 0xFF)};
        const std::size_t size = messageSize(bytes[0]);
        if (size == 0) return;
        try {
            out_->sendMessage(bytes, size);
        } catch (const RtMidiError&) {
            // A port that went away: the send is lost, as callers ignore its result.
        }
    }

    int close() override {
        try {
            out_->closePort();
        } catch (const RtMidiError&) {
        }
        return kOk;
    }

private:
    // Bytes of a short message by its status; 0 for what is no short message.
    static std::size_t messageSize(unsigned char status) {
        if (status < 0x80) return 0;
        if (status < 0xC0) return 3;
        if (status < 0xE0) return 2;
        if (status < 0xF0) return 3;
        switch (status) {
        case 0xF1:
        case 0xF3:
            return 2;
        case 0xF2:
            return 3;
        case 0xF0:
        case 0xF7:
            return 0;
        default:
            return 1;
        }
    }

    std::unique_ptr<RtMidiOut> out_;
};

std::unique_ptr<OutputDevice> openPort(int device, int& error) {
    const unsigned int port = static_cast<unsigned int>(device - 1);
    std::unique_ptr<RtMidiOut> out;
    try {
        out = std::make_unique<RtMidiOut>(RtMidi::LINUX_ALSA, "Omnel Quillet");
    } catch (const RtMidiError&) {
        error = kBadDevice;  // no sequencer, so no such devices
        return nullptr;
    }
    try {
        if (port >= out->getPortCount()) {
            error = kBadDevice;
            return nullptr;
        }
        out->openPort(port, "Omnel Quillet out");
    } catch (const RtMidiError&) {
        error = kDeviceFailed;
        return nullptr;
    }
    if (!out->isPortOpen()) {
        error = kDeviceFailed;
        return nullptr;
    }
    error = kOk;
    return std::make_unique<PortDevice>(std::move(out));
}

class SystemProvider final : public DeviceProvider {
public:
    std::unique_ptr<OutputDevice> open(int device, int& error) override {
        if (device < 0) {
            error = kBadDevice;
            return nullptr;
        }
        if (device == 0) return SynthDevice::open(error);
        return openPort(device, error);
    }
};

}  // namespace

std::unique_ptr<DeviceProvider> makeSystemMidiProvider() { return std::make_unique<SystemProvider>(); }

}  // namespace platform::midi
