#include "platform/midi/SystemMidi.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/FirstShow.h"
#include "platform/midi/PortModule.h"
#include "platform/midi/SoundFonts.h"
#include "platform/midi/SynthModule.h"

namespace platform::midi {
namespace {

// A module of ours beside the executable, else where the build put it; empty when neither is there.
std::string modulePath(const char* name, const char* built) {
    char exe[4096];
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
        std::string path(exe, static_cast<std::size_t>(n));
        path = path.substr(0, path.rfind('/') + 1) + name;
        if (::access(path.c_str(), R_OK) == 0) return path;
    }
    if (::access(built, R_OK) == 0) return built;
    return {};
}

// Device 0: the GM synthesizer, in its shared module. Opening returns at once; a
// worker thread loads the module, opens the audio stream and the soundfonts, and the
// messages sent meanwhile wait here, then go to the synthesizer in order.
class SynthDevice final : public OutputDevice {
public:
    static std::unique_ptr<OutputDevice> open(int& error) {
        std::vector<std::string> soundFonts = findSoundFonts();
        const std::string module = modulePath(QUILLET_SYNTH_MODULE_NAME, QUILLET_SYNTH_MODULE_BUILT);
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

// Devices 1 and up, through the ports' module, loaded once on first use. Without it
// the sequencer's ports cannot be reached, as on a machine without a sequencer.
std::unique_ptr<OutputDevice> openPort(int device, int& error) {
    static const PortOpen open = [] {
        const std::string module = modulePath(QUILLET_PORT_MODULE_NAME, QUILLET_PORT_MODULE_BUILT);
        // Never closed: its devices' code runs until the process ends.
        void* handle = module.empty() ? nullptr : ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
        return handle ? reinterpret_cast<PortOpen>(::dlsym(handle, kPortOpenSymbol)) : nullptr;
    }();
    if (!open) {
        error = kBadDevice;
        return nullptr;
    }
    error = kOk;
    return std::unique_ptr<OutputDevice>(open(static_cast<unsigned>(device - 1), &error));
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
