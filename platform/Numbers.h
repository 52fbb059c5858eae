#pragma once
// The toolkit's number conversions: rounding, the leading-number rule, locale-aware
// text to number and back, and the playback timer's interval rule. Each is written
// once here so that every window converts the same way.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Nearest whole number, halves to the even neighbour: 2.5 -> 2, 3.5 -> 4, -2.5 -> -2.
// Keeps the double so that values beyond any integer type can still be range-checked.
double roundHalfEvenValue(double x);

// The same, as an int, for values the caller knows to be in range (mouse positions,
// dial sums). Out of range saturates at the int limits and NaN gives 0, so a bad
// value can never be undefined behaviour.
int roundHalfEven(double x);

// Rounded halves to even and then checked: nullopt when the result does not fit
// (or x is NaN), as the toolkit reports an overflow. 32767.5 rounds to 32768 and so
// does not fit; -32768.5 rounds to -32768 and does.
std::optional<std::int16_t> toInt16(double x);
std::optional<std::int32_t> toInt32(double x);

// The leading-number rule, which ignores the locale.
// - Blanks, tabs and line feeds are skipped wherever they are (" 1 2" reads 12);
//   carriage returns are not, and stop the number like any other character.
// - An optional sign, decimal digits with at most one ".", and an optional exponent:
//   E or e, an optional sign, digits ("9e9" is 9000000000). D is not an exponent
//   letter. An exponent letter or sign without digits after it adds nothing.
// - At the very start, &H or &O (either case) reads hexadecimal or octal digits
//   instead, as a plain non-negative value: "&HFF" is 255, "&HFFFF" is 65535 (no
//   16-bit wrap), "&O17" is 15. A sign in front of & gives 0.
// - Reading stops at the first character that cannot continue the number; no digits
//   give 0. A value beyond the range of a double gives +/-infinity, one too small for
//   it 0.
double leadingNumber(std::string_view text);

// The user's decimal separator: the C library's LC_NUMERIC decimal point (the
// program calls setlocale(LC_ALL, "") at start-up), unless one is set below.
std::string decimalSeparator();
// Sets the separator used by textToNumber and numberToText, in place of the
// locale's; an empty separator goes back to the locale's.
void setDecimalSeparator(std::string separator);

// Sets a separator for as long as it lives, then restores the one before.
class DecimalSeparatorScope {
public:
    explicit DecimalSeparatorScope(std::string separator);
    ~DecimalSeparatorScope();
    DecimalSeparatorScope(const DecimalSeparatorScope&) = delete;
    DecimalSeparatorScope& operator=(const DecimalSeparatorScope&) = delete;

private:
    std::string saved_;
};

// The toolkit's locale-aware text to number: blanks and tabs around the number,
// an optional sign, digits with at most one decimal separator (the user's, never
// the full stop in a locale that uses another), and an optional exponent (E or e,
// optional sign, digits). At least one digit is needed. nullopt for anything else,
// and for a value too large for a double; one too small for it reads as 0.
std::optional<double> textToNumber(std::string_view text);

// The toolkit's standard text of a 64-bit float: at most 15 significant digits,
// no trailing zeros, no thousands separators, the user's decimal separator, a
// leading "0" before a fraction ("0.5"), "-" for negatives. Magnitudes from 1E-15
// up to but not including 1E+15 (after rounding to 15 digits) are written as plain
// decimals; others in exponent form: "1E+15", "1.5E-20", "-1.23456789012346E+17".
// Zero, also negative zero, is "0". Infinities are "Infinity" and "-Infinity" and
// NaN is "NaN", none of which textToNumber takes back.
std::string numberToText(double x);

// The playback timer's interval in milliseconds: 60000 / (tempo x 2^resolution),
// rounded halves to even. nullopt when tempo x 2^resolution is not positive (or is
// NaN), or when the rounded value does not fit a 32-bit integer. Whether the timer
// takes the value is for the caller.
std::optional<std::int32_t> stepInterval(double tempo, int resolution);

}  // namespace platform
