#include "platform/midi/SystemMidi.h"

#include <RtMidi.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/FirstShow.h"
#include "platform/midi/SoundFonts.h"
#include "platform/midi/SynthModule.h"

namespace platform::midi {
namespace {

// Device 0: the GM synthesizer, in its shared module. Opening returns at once; a
// worker thread loads the module, opens the audio stream and the soundfonts, and the
// messages sent meanwhile wait here, then go to the synthesizer in order.
class SynthDevice final : public OutputDevice {
public:
    static std::unique_ptr<OutputDevice> open(int& error) {
        std::vector<std::string> soundFonts = findSoundFonts();
        const std::string module = synthModulePath();
        if (soundFonts.empty() || module.empty()) {
            error = kDeviceFailed;
            return nullptr;
        }
        std::unique_ptr<SynthDevice> device(new SynthDevice());
        device->loader_ = std::thread([d = device.get(), module, soundFonts] {
            // Its libraries and soundfonts would slow the first windows down.
            platform::waitForFirstShow();
            d->load(module, soundFonts);
        });
        error = kOk;
        return device;
    }

    ~SynthDevice() override { stop(); }

    void send(std::uint32_t message, double stampMs) override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (synth_) {
            synth_->send(message, stampMs);
        } else if (!failed_) {
            waiting_.push_back({stampMs, message});
        }
    }

    int close() override {
        stop();
        return kOk;
    }

private:
    SynthDevice() = default;

    // Beside the executable, else where the build put it.
    static std::string synthModulePath() {
        char exe[4096];
        const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
        if (n > 0) {
            std::string path(exe, static_cast<std::size_t>(n));
            path = path.substr(0, path.rfind('/') + 1) + QUILLET_SYNTH_MODULE_NAME;
            if (::access(path.c_str(), R_OK) == 0) return path;
        }
        if (::access(QUILLET_SYNTH_MODULE_BUILT, R_OK) == 0) return QUILLET_SYNTH_MODULE_BUILT;
        return {};
    }

    void load(const std::string& module, const std::vector<std::string>& soundFonts) {
        std::string why;
        OutputDevice* synth = nullptr;
        // Never closed: the module's code runs until the process ends.
        if (void* handle = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL)) {
            auto open = reinterpret_cast<SynthOpen>(::dlsym(handle, kSynthOpenSymbol));
            std::vector<const char*> paths;
            for (const std::string& p : soundFonts) paths.push_back(p.c_str());
            char error[256] = "no entry point";
            if (open != nullptr) synth = open(paths.data(), static_cast<int>(paths.size()), error, sizeof error);
            if (synth == nullptr) why = error;
        } else {
            why = ::dlerror();
        }
        std::lock_guard<std::mutex> lock(mutex_);
        if (synth == nullptr) {
            std::fprintf(stderr, "omnel-quillet: the built-in synthesizer plays nothing: %s\n", why.c_str());
            failed_ = true;
            waiting_.clear();
            return;
        }
        synth_.reset(synth);
        for (const RecordedMessage& m : waiting_) synth_->send(m.message, m.stampMs);
        waiting_.clear();
    }

    void stop() {
        if (loader_.joinable()) loader_.join();
        std::lock_guard<std::mutex> lock(mutex_);
        synth_.reset();
        failed_ = true;
    }

    std::mutex mutex_;
    std::unique_ptr<OutputDevice> synth_;
    std::vector<RecordedMessage> waiting_;
    bool failed_ = false;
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
