/*
 * Keeps the open MIDI output devices in a table by handle and routes open, send and close to them.
 * The installed provider makes each device; a successful open moves it into the table, where send
 * and close look it up. The recorder is one such provider: its devices write back into it by
 * reference, so it must outlive them.
 */
#include "platform/Midi.h"

#include <map>

#include "platform/Clock.h"

namespace platform::midi {
namespace {

// Only the UI thread reaches these, so there is no lock.
std::unique_ptr<DeviceProvider> provider;
// Declared after the provider, so at exit the devices are destroyed before it, the same order
// setProvider keeps.
std::map<Handle, std::unique_ptr<OutputDevice>> devices;
Handle lastHandle = 0;

Handle freshHandle() {
    // Handles are not reused, so a stale handle never reaches a later device.
    do {
        // If the counter wraps, 0 and the handles still open are skipped.
        ++lastHandle;
    } while (lastHandle == 0 || devices.count(lastHandle) != 0);
    return lastHandle;
}

class RecordingDevice final : public OutputDevice {
public:
    explicit RecordingDevice(Recorder& recorder) : recorder_(recorder) {}

    void send(std::uint32_t message, double stampMs) override {
        recorder_.messages.push_back({stampMs, message});
    }

    int close() override {
        // A close told to fail changes no count, so outClose keeps the device and it can be closed
        // again.
        if (recorder_.failCloseWith != 0) return recorder_.failCloseWith;
        ++recorder_.closeCount;
        recorder_.isOpen = recorder_.openCount > recorder_.closeCount;
        return kOk;
    }

private:
    Recorder& recorder_;
};

}  // namespace

int outOpen(Handle* handle, int device) {
    if (handle == nullptr) return kInvalidParam;
    if (!provider) return kBadDevice;
    int error = kOk;
    std::unique_ptr<OutputDevice> opened = provider->open(device, error);
    // A provider that returns no device but leaves error at kOk still gives the caller a non-zero
    // code.
    if (!opened) return error != kOk ? error : kDeviceFailed;
    Handle h = freshHandle();
    devices.emplace(h, std::move(opened));
    *handle = h;
    return kOk;
}

int outShortMsg(Handle handle, std::uint32_t message) {
    auto it = devices.find(handle);
    if (it == devices.end()) return kNotOpen;
    it->second->send(message, eventTimeMs());
    return kOk;
}

int outClose(Handle handle) {
    auto it = devices.find(handle);
    if (it == devices.end()) return kNotOpen;
    int result = it->second->close();
    if (result == kOk) devices.erase(it);
    return result;
}

void setProvider(std::unique_ptr<DeviceProvider> p) {
    // The open devices may refer to the provider they came from.
    devices.clear();
    provider = std::move(p);
}

std::unique_ptr<OutputDevice> Recorder::open(int device, int& error) {
    if (device != 0) {
        error = kBadDevice;
        return nullptr;
    }
    if (failOpenWith != 0) {
        error = failOpenWith;
        return nullptr;
    }
    ++openCount;
    isOpen = true;
    error = kOk;
    return std::make_unique<RecordingDevice>(*this);
}

}  // namespace platform::midi
