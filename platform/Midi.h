#pragma once
// MIDI output by device number, as the program drives it: open to a handle or a
// non-zero error code, send a short message without waiting, close.
// The free functions are called from the one UI thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::midi {

using Handle = std::uint32_t;

// Error codes, non-zero as the program expects of a failed open or close.
inline constexpr int kOk = 0;
inline constexpr int kBadDevice = 2;      // no such device number
inline constexpr int kNotOpen = 5;        // handle is not an open device
inline constexpr int kDeviceFailed = 6;   // the device exists but could not be opened
inline constexpr int kInvalidParam = 11;  // outOpen was given no place for the handle

// On success stores a non-zero handle, never one given out before; on failure leaves
// *handle as it was.
int outOpen(Handle* handle, int device);
// Stamps the message with platform::eventTimeMs(); the result is returned, callers may ignore it.
// A handle that is not open gives kNotOpen and sends nothing.
int outShortMsg(Handle handle, std::uint32_t message);
// A device whose close fails stays open under the same handle.
int outClose(Handle handle);

// One opened output device.
class OutputDevice {
public:
    virtual ~OutputDevice() = default;
    // Plays the message at the stamp (ms on platform::clock()) plus the device's latency.
    virtual void send(std::uint32_t message, double stampMs) = 0;
    // 0, or an error with the device still open.
    virtual int close() = 0;
};

// The set of devices, numbered from 0.
class DeviceProvider {
public:
    virtual ~DeviceProvider() = default;
    // nullptr and a non-zero error when the device cannot be opened.
    virtual std::unique_ptr<OutputDevice> open(int device, int& error) = 0;
};

// Installed once by the program or a test before the first outOpen. Devices still
// open from an earlier provider are released first and their handles stop being open.
// Without a provider there are no devices.
void setProvider(std::unique_ptr<DeviceProvider> provider);

// The headless device 0: records every message with its stamp.
struct RecordedMessage {
    double stampMs;
    std::uint32_t message;
};

class Recorder final : public DeviceProvider {
public:
    std::unique_ptr<OutputDevice> open(int device, int& error) override;
    std::vector<RecordedMessage> messages;
    int openCount = 0;   // successful opens
    int closeCount = 0;  // successful closes
    bool isOpen = false; // more successful opens than closes
    int failOpenWith = 0;   // a non-zero value makes the next opens fail with it
    int failCloseWith = 0;  // likewise for closes
};

}  // namespace platform::midi
