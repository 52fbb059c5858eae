#include "link/Xcom.h"

Xcom::Xcom()
    : boxId_(platform::link::randomBoxId()),
      channel_(
          [this](const std::string& text) -> std::uint64_t {
              // The box answers to its name and to whatever text it holds.
              return text == "Text1" || text == Text1.text() ? boxId_ : 0;
          },
          [this](std::uint64_t box, const std::string& text) {
              if (box != boxId_) return false;
              Text1.setText(text);
              return true;
          }) {
    caption = "Xcom";
    Text1.setText("Text1");
    Text1.onChange = [this] {
        // A copy: the handling may write the box again while it runs.
        const std::string data = Text1.text();
        if (DataReceived) DataReceived(data);
    };
}

Xcom::~Xcom() { channel_.close(); }

void Xcom::Start(const std::string& nome) {
    caption = nome;
    channel_.open(nome);
}

void Xcom::Connect(const std::string& nome) {
    PeerBox.channel = nome;
    PeerBox.id = platform::link::find(nome, "Text1");
    if (PeerBox.id != 0) Connected = -1;
}

void Xcom::Send(const std::string& x) {
    if (PeerBox.id != 0) platform::link::set(PeerBox.channel, PeerBox.id, x);
}

void Xcom::Quit() {
    Connected = 0;
    Text1.setText("Text1");
}
