// libFuzzer target: link requests as they come off a socket, in arbitrary chunks.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/Link.h"

namespace lk = platform::link;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte chooses the chunk size, as reads of a socket would split the bytes.
    const std::size_t chunk = data[0] % 64 + 1;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    lk::FrameReader reader;
    std::size_t used = 0;
    for (std::size_t at = 0; at < bytes.size() && reader.status() == lk::FrameReader::Status::More; at += chunk)
        used += reader.feed(bytes.substr(at, chunk));
    if (used > bytes.size() || reader.payload().size() > lk::kMaxFrame) std::abort();
    if (reader.status() != lk::FrameReader::Status::Done) return 0;
    const auto request = lk::parseRequest(reader.payload());
    if (!request) return 0;
    // What was read is what a sender would have written.
    const auto again = request->verb == lk::Request::Verb::Find ? lk::findRequest(request->text)
                                                                 : lk::setRequest(request->box, request->text);
    if (!again || again->substr(4) != reader.payload()) std::abort();
    return 0;
}
