#include "platform/midi/PortModule.h"

#include <RtMidi.h>

#include <memory>
#include <utility>

namespace platform::midi {
namespace {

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

std::unique_ptr<OutputDevice> openPort(unsigned port, int& error) {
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

}  // namespace
}  // namespace platform::midi

platform::midi::OutputDevice* quillet_port_open(unsigned port, int* error) {
    return platform::midi::openPort(port, *error).release();
}
