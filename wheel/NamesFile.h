#pragma once
// The names file "pelkopth.ini" beside the program: the instrument names shown
// beside each instrument row, up to 128 banks of 128 notes, read once at start-up
// into Module1.NoteNames and Module1.BankDefined.
//
// The file is a sequence of fields. A bank block is a header field, one whose first
// character is "[", followed by exactly 128 name fields; the k-th gives note k's name
// from its fifth character on. Fields outside a block are ignored unless they are
// headers. The bank number is read from the header's second to fourth characters by
// the leading-number rule and rounded halves to even; it must be 0 to 127.
//
// How a field is read, as the toolkit's sequential file input reads one:
// - Blanks and tabs in front of a field are skipped; they never cross a line end.
// - A line ends at CR LF, at a lone CR or at a lone LF.
// - An unquoted field runs to the next comma or line end, which is consumed; blanks
//   and tabs at its end are dropped. So an empty line, or nothing between two
//   commas, is an empty field, and a comma at the end of a line is followed by one
//   more empty field, ended by the line end.
// - A field that starts with a double quote runs to the next double quote, commas,
//   blanks and line ends included; the quotes are not part of it. Whatever follows
//   the closing quote up to the next comma or line end is dropped, and that comma or
//   line end is consumed. A quote that is never closed runs to the end of the file.
// - A file whose last line has no line end ends its last field at the end of the file.
// - Bytes are kept as they are; no code page is applied.
#include <stdexcept>
#include <string>
#include <string_view>

// A names file that cannot be used; what() says so in plain words and names the file.
class NamesFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads "pelkopth.ini" from the program folder.
void ReadNamesFile();
// Reads the names file at path. Throws NamesFileError when the file is missing or
// cannot be opened or read (only a regular file of at most 16 MB is taken, so a FIFO
// or a device cannot hang the start), ends inside a bank block, or has a header whose bank number is
// outside 0 to 127 or too large for a 16-bit integer.
void ReadNamesFile(const std::string& path);
// The same for bytes already in memory; path only names the file in messages.
void ReadNamesData(std::string_view data, const std::string& path);
