/*
 * Turns the names file into Module1's bank and note tables. ReadNamesFile() builds the path from
 * the program folder, its overload loads the bytes, and ReadNamesData looks for bank headers and
 * takes the 128 fields after each as names, with FieldReader supplying one field per call.
 * Failures are thrown as NamesFileError, and whatever was stored before a throw stays in Module1.
 */
#include "wheel/NamesFile.h"

#include "state/Module1.h"
#include "platform/Files.h"
#include "platform/Numbers.h"
#include "platform/ProgramFolder.h"

namespace {

constexpr int kNamesPerBlock = 128;
// 128 banks of 128 names come to well under 1 MB; anything far larger is no names file.
constexpr std::size_t kMaxFileBytes = 16u << 20;

// Splits the file into fields; see the header for the rules.
class FieldReader {
public:
    // Keeps only a view, so the bytes must outlive the reader.
    explicit FieldReader(std::string_view data) : data_(data) {}

    bool atEnd() const { return pos_ >= data_.size(); }
    // The line on which the field last read began, counting from 1.
    int fieldLine() const { return fieldLine_; }

    // Reads one field; only called when not at the end.
    std::string next() {
        while (!atEnd() && isBlank(data_[pos_])) ++pos_;
        // Taken before the field is consumed, because reading it can move line_ on past the line
        // where it began.
        fieldLine_ = line_;
        if (!atEnd() && data_[pos_] == '"') return quoted();
        const std::size_t start = pos_;
        while (!atEnd() && data_[pos_] != ',' && !isLineEnd(data_[pos_])) ++pos_;
        std::size_t end = pos_;
        while (end > start && isBlank(data_[end - 1])) --end;
        consumeDelimiter();
        return std::string(data_.substr(start, end - start));
    }

private:
    static bool isBlank(char c) { return c == ' ' || c == '\t'; }
    static bool isLineEnd(char c) { return c == '\r' || c == '\n'; }

    std::string quoted() {
        ++pos_;
        const std::size_t start = pos_;
        while (!atEnd() && data_[pos_] != '"') step();
        std::string field(data_.substr(start, pos_ - start));
        if (!atEnd()) ++pos_;
        while (!atEnd() && data_[pos_] != ',' && !isLineEnd(data_[pos_])) ++pos_;
        consumeDelimiter();
        return field;
    }

    // Moves past one character inside a quoted field, counting the lines it spans.
    void step() {
        // A CR followed by LF is not counted here, since the LF counts on the next step; the pair
        // makes one line.
        if (data_[pos_] == '\n' || (data_[pos_] == '\r' && (pos_ + 1 >= data_.size() || data_[pos_ + 1] != '\n')))
            ++line_;
        ++pos_;
    }

    // The comma or line end that ended a field.
    void consumeDelimiter() {
        // A field ended by the end of the data has no delimiter to consume. When the data's last
        // character is a comma, consuming it reaches the end, so no further empty field follows.
        if (atEnd()) return;
        if (data_[pos_] == ',') {
            ++pos_;
            return;
        }
        if (data_[pos_] == '\r' && pos_ + 1 < data_.size() && data_[pos_ + 1] == '\n') ++pos_;
        ++pos_;
        ++line_;
    }

    std::string_view data_;
    std::size_t pos_ = 0;
    int line_ = 1;
    int fieldLine_ = 1;
};

std::string shown(const std::string& field) {
    constexpr std::size_t kMax = 24;
    return field.size() <= kMax ? field : field.substr(0, kMax) + "...";
}

}  // namespace

void ReadNamesData(std::string_view data, const std::string& path) {
    FieldReader reader(data);
    while (!reader.atEnd()) {
        const std::string field = reader.next();
        if (field.empty() || field[0] != '[') continue;

        // For "[12]" the three characters are "12]", which give 12. A lone "[" is just long enough
        // for substr to yield an empty view instead of throwing.
        const auto number = platform::toInt16(platform::leadingNumber(std::string_view(field).substr(1, 3)));
        const std::string where = " in its header \"" + shown(field) + "\" on line " + std::to_string(reader.fieldLine());
        if (!number)
            throw NamesFileError("The names file " + path + " has a bank number that is too large" + where +
                                 "; banks must be 0 to 127.");
        if (*number < 0 || *number > 127)
            throw NamesFileError("The names file " + path + " names bank " + std::to_string(*number) + where +
                                 "; banks must be 0 to 127.");
        const int bank = *number;
        Module1.BankDefined[bank] = -1;

        // Fields are taken by position, so one starting with "[" is a name here, and an extra or
        // lost comma shifts the names after it. A repeated bank overwrites the earlier block's
        // names.
        for (int note = 0; note < kNamesPerBlock; ++note) {
            if (reader.atEnd())
                throw NamesFileError("The names file " + path + " ends inside the block of bank " +
                                     std::to_string(bank) + ": the block gives only " + std::to_string(note) +
                                     " of its 128 names.");
            const std::string name = reader.next();
            // A field such as "001 Piano" gives "Piano"; one of four characters or fewer gives an
            // empty name, which still replaces what the slot held.
            Module1.NoteNames[note][bank] = name.size() > 4 ? name.substr(4) : std::string();
        }
    }
}

void ReadNamesFile(const std::string& path) {
    using Kind = platform::FileReadError::Kind;
    std::string data;
    try {
        data = platform::readWholeFile(path, kMaxFileBytes);
    } catch (const platform::FileReadError& e) {
        if (e.kind == Kind::Missing) throw NamesFileError("The names file " + path + " is missing.");
        const char* verb = e.kind == Kind::CannotRead ? " cannot be read: " : " cannot be opened: ";
        throw NamesFileError("The names file " + path + verb + e.what() + ".");
    }
    ReadNamesData(data, path);
}

void ReadNamesFile() {
    const std::string folder = platform::programFolder();
    if (folder.empty())
        throw NamesFileError("The program's folder cannot be found, so its names file pelkopth.ini cannot be read.");
    // For the root folder this gives "/pelkopth.ini" and not "//pelkopth.ini".
    ReadNamesFile(folder + (folder == "/" ? "" : "/") + "pelkopth.ini");
}
