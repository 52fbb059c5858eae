/*
 * Turns a pattern record into the file's bytes and back. Writer and Reader move one field at a
 * time by shifts, so the machine's own byte order plays no part. EncodePattern and DecodePattern
 * must visit the fields in the same order with the same sizes, since nothing in the bytes marks
 * where a field begins.
 */
#include "panel/PatternFile.h"

namespace {

class Writer {
public:
    void put(std::uint32_t v, int size) {
        // 258 in four bytes goes out as 2, 1, 0, 0.
        for (int b = 0; b < size; ++b) bytes.push_back(static_cast<char>((v >> (8 * b)) & 0xFF));
    }
    std::string bytes;
};

class Reader {
public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}
    std::uint32_t get(int size) {
        std::uint32_t v = 0;
        // at_ moves on even past the end, so a field cut off after the byte 5 reads as 5.
        for (int b = 0; b < size; ++b, ++at_)
            if (at_ < bytes_.size()) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes_[at_])) << (8 * b);
        return v;
    }
    std::int32_t int32() { return static_cast<std::int32_t>(get(4)); }
    std::int16_t int16() { return static_cast<std::int16_t>(get(2)); }

private:
    std::string_view bytes_;
    std::size_t at_ = 0;
};

}  // namespace

std::string EncodePattern(const PatternRecord& record) {
    Writer w;
    w.bytes.reserve(PatternFileSize);
    for (std::int32_t cell : record.Cells) w.put(static_cast<std::uint32_t>(cell), 4);
    w.put(static_cast<std::uint32_t>(record.Signature), 4);
    for (std::int32_t n : record.Numbers) w.put(static_cast<std::uint32_t>(n), 4);
    w.put(static_cast<std::uint32_t>(record.Tempo), 4);
    w.put(static_cast<std::uint16_t>(record.Resolution), 2);
    return w.bytes;
}

PatternRecord DecodePattern(std::string_view bytes) {
    Reader r(bytes);
    PatternRecord record;
    for (std::int32_t& cell : record.Cells) cell = r.int32();
    record.Signature = r.int32();
    for (std::int32_t& n : record.Numbers) n = r.int32();
    record.Tempo = r.int32();
    record.Resolution = r.int16();
    return record;
}
