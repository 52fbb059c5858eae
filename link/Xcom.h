#pragma once
// The link window: a hidden window whose caption is its channel name and whose only
// child is the box Text1. Peers find the box by the text "Text1" (or by the text it
// holds) and write their texts into it; every change of the box's text raises
// DataReceived with the whole new text, whoever made it.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/Desktop.h"
#include "platform/Link.h"

class Xcom : public platform::Window {
public:
    Xcom();
    ~Xcom() override;

    // 0 or -1; true once a Connect has found a peer box, false again only by Quit.
    std::int16_t Connected = 0;
    // Created holding "Text1"; a written text stays in it until the next write.
    platform::TextBox Text1{*this};
    // Raised synchronously for every change of Text1's text.
    std::function<void(const std::string& data)> DataReceived;

    // Gives the window its channel name; from then on peers can find it.
    void Start(const std::string& nome);
    // Seeks the box "Text1" of the window on the peer's channel: it becomes the
    // target of Send, or none when nothing is found.
    void Connect(const std::string& nome);
    // Writes the text into the peer box and returns when the peer has handled it.
    // Without a peer box nothing is delivered; nothing is ever reported.
    void Send(const std::string& x);
    // Connected becomes false and the box goes back to "Text1".
    void Quit();

private:
    struct Box {
        std::string channel;
        std::uint64_t id = 0;
    };
    Box PeerBox;
    const std::uint64_t boxId_;
    // Last, so it stops serving before the box goes.
    platform::link::Channel channel_;
};
