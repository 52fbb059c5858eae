/*
 * Rounds doubles half to even, converts them to integers, and turns text into numbers and back.
 * The two text readers split their input into sign, digits and exponent, which one shared step
 * rebuilds as plain text with a point and converts without the locale. The strict reader and the
 * writer share one decimal separator, an override if set or else the locale's, while the lenient
 * reader accepts only a point. The override is shared state without a lock.
 */
#include "platform/Numbers.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <limits>
#include <system_error>

namespace platform {

namespace {

// A number taken apart as the readers find it: sign, the digits before and after the
// decimal point, and the exponent's own text (digits only, perhaps with a sign).
struct DecimalParts {
    bool negative = false;
    std::string whole;
    std::string fraction;
    std::string exponent;
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The decimal exponent of the leading significant digit, roughly: enough to tell an
// overflow from an underflow when the value does not fit a double.
long magnitude(const DecimalParts& p) {
    long exp = 0;
    bool expNegative = false;
    for (char c : p.exponent) {
        if (c == '-') expNegative = true;
        else if (isDigit(c) && exp < 1'000'000'000L) exp = exp * 10 + (c - '0');
    }
    if (expNegative) exp = -exp;
    const auto first = p.whole.find_first_not_of('0');
    // For 1E400 this gives 1 + 400 = 401, an overflow; for 1E-400 it gives 1 - 400 = -399, an
    // underflow.
    if (first != std::string::npos) return static_cast<long>(p.whole.size() - first) + exp;
    const auto firstFrac = p.fraction.find_first_not_of('0');
    if (firstFrac != std::string::npos) return -static_cast<long>(firstFrac) + exp;
    return std::numeric_limits<long>::min();  // zero
}

// Converts without looking at the locale. Out of range gives +/-infinity for an
// overflow and 0 for an underflow; `overflowed` tells the caller which happened.
double toDouble(const DecimalParts& p, bool* overflowed = nullptr) {
    std::string text = p.whole.empty() ? "0" : p.whole;
    if (!p.fraction.empty()) text += "." + p.fraction;
    if (!p.exponent.empty()) {
        // Leading zeros of a long exponent say nothing; a longer exponent than this
        // is out of any double's range whatever the digits.
        std::string_view e = p.exponent;
        std::string sign;
        if (e.front() == '+' || e.front() == '-') {
            if (e.front() == '-') sign = "-";
            e.remove_prefix(1);
        }
        while (e.size() > 1 && e.front() == '0') e.remove_prefix(1);
        text += "e" + sign + std::string(e.size() > 9 ? std::string_view("999999999") : e);
    }
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    (void)end;
    if (overflowed) *overflowed = false;
    if (ec == std::errc::result_out_of_range) {
        // A zero with a huge exponent has the lowest magnitude, so it ends as 0 and not as an
        // overflow.
        if (magnitude(p) > 0) {
            if (overflowed) *overflowed = true;
            value = std::numeric_limits<double>::infinity();
        } else {
            value = 0;
        }
    } else if (ec != std::errc()) {
        value = 0;
    }
    return p.negative ? -value : value;
}

// Empty means no override. The static lives inside the function, so it is ready at first use, even
// during start-up.
std::string& separatorOverride() {
    static std::string separator;
    return separator;
}

}  // namespace

// A tie goes to the even neighbour: 2.5 has below 2 and stays 2, 3.5 has below 3 and becomes 4,
// and -2.5 has below -3 and becomes -2. Infinities and NaN pass through.
double roundHalfEvenValue(double x) {
    if (!std::isfinite(x)) return x;
    const double below = std::floor(x);
    const double rest = x - below;  // exact for every finite double
    if (rest < 0.5) return below;
    if (rest > 0.5) return below + 1;
    return std::fmod(below, 2.0) == 0 ? below : below + 1;
}

// Clamps to the range of int instead of failing, infinities included, because casting a double
// outside that range is undefined.
int roundHalfEven(double x) {
    if (std::isnan(x)) return 0;
    const double r = roundHalfEvenValue(x);
    if (r >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (r <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return static_cast<int>(r);
}

// The range is tested after rounding: 32767.4 fits as 32767, while 32767.5 rounds to 32768 and
// gives nothing. The negated test also turns NaN away.
std::optional<std::int16_t> toInt16(double x) {
    const double r = roundHalfEvenValue(x);
    if (!(r >= -32768.0 && r <= 32767.0)) return std::nullopt;
    return static_cast<std::int16_t>(r);
}

std::optional<std::int32_t> toInt32(double x) {
    const double r = roundHalfEvenValue(x);
    if (!(r >= -2147483648.0 && r <= 2147483647.0)) return std::nullopt;
    return static_cast<std::int32_t>(r);
}

// Reads as much of a number as the text starts with and gives 0 when there is none. Blanks are
// dropped everywhere first, so "1 2x" reads as 12. "&H1F" reads as 31 and "&O17" as 15, summed in
// a double so that long digit runs do not wrap.
double leadingNumber(std::string_view text) {
    std::string s;
    s.reserve(text.size());
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\n') s += c;

    std::size_t i = 0;
    if (s.size() >= 2 && s[0] == '&') {
        const char radix = s[1];
        const int base = (radix == 'H' || radix == 'h') ? 16 : (radix == 'O' || radix == 'o') ? 8 : 0;
        if (base == 0) return 0;
        double value = 0;
        for (i = 2; i < s.size(); ++i) {
            const char c = s[i];
            int digit = -1;
            if (isDigit(c)) digit = c - '0';
            else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
            else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
            if (digit < 0 || digit >= base) break;
            value = value * base + digit;
        }
        return value;
    }

    DecimalParts p;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) p.negative = s[i++] == '-';
    while (i < s.size() && isDigit(s[i])) p.whole += s[i++];
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && isDigit(s[i])) p.fraction += s[i++];
    }
    if (p.whole.empty() && p.fraction.empty()) return 0;
    if (i < s.size() && (s[i] == 'E' || s[i] == 'e')) {
        // Looks ahead with a second index, so an E without digits after it is ignored: "12E+"
        // reads as 12.
        std::size_t j = i + 1;
        std::string exponent;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) exponent += s[j++];
        const std::size_t digitsFrom = j;
        while (j < s.size() && isDigit(s[j])) exponent += s[j++];
        if (j > digitsFrom) p.exponent = exponent;
    }
    // Overflow is not asked about here, so "1E999" comes back as infinity.
    const double value = toDouble(p);
    return value == 0 ? 0.0 : value;  // "-0" reads as plain 0
}

std::string decimalSeparator() {
    if (!separatorOverride().empty()) return separatorOverride();
    const std::lconv* conv = std::localeconv();
    if (conv && conv->decimal_point && *conv->decimal_point) return conv->decimal_point;
    return ".";
}

// An empty separator removes the override and brings the locale's back.
void setDecimalSeparator(std::string separator) { separatorOverride() = std::move(separator); }

// The old override is saved before the body replaces it. Nested scopes must end in reverse order,
// or a stale separator is put back.
DecimalSeparatorScope::DecimalSeparatorScope(std::string separator) : saved_(separatorOverride()) {
    setDecimalSeparator(std::move(separator));
}

DecimalSeparatorScope::~DecimalSeparatorScope() { setDecimalSeparator(std::move(saved_)); }

// Unlike leadingNumber, the whole text must be one number, with blanks allowed only at its ends.
// With a comma as separator "1,5" gives 1.5 and "1.5" gives nothing.
std::optional<double> textToNumber(std::string_view text) {
    const auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);

    const std::string separator = decimalSeparator();
    DecimalParts p;
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) p.negative = text[i++] == '-';
    while (i < text.size() && isDigit(text[i])) p.whole += text[i++];
    // The separator may be several bytes long. It is never empty, since decimalSeparator falls
    // back to a point.
    if (text.substr(i).starts_with(separator)) {
        i += separator.size();
        while (i < text.size() && isDigit(text[i])) p.fraction += text[i++];
    }
    if (p.whole.empty() && p.fraction.empty()) return std::nullopt;
    if (i < text.size() && (text[i] == 'E' || text[i] == 'e')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) p.exponent += text[i++];
        const std::size_t digitsFrom = i;
        while (i < text.size() && isDigit(text[i])) p.exponent += text[i++];
        if (i == digitsFrom) return std::nullopt;
    }
    if (i != text.size()) return std::nullopt;
    bool overflowed = false;
    const double value = toDouble(p, &overflowed);
    // Only overflow is refused; an underflow such as "1E-400" is accepted as 0.
    if (overflowed) return std::nullopt;
    return value;
}

std::string numberToText(double x) {
    if (std::isnan(x)) return "NaN";
    if (std::isinf(x)) return x < 0 ? "-Infinity" : "Infinity";
    if (x == 0) return "0";

    // 15 significant digits, correctly rounded, as d.dddddddddddddde[+-]x.
    char buffer[64];
    // The exponent is read from the rounded digits, so 999999999999999.9 becomes 1E+15 and not a
    // 16-digit whole number.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(x), std::chars_format::scientific, 14);
    const std::string_view sci(buffer, static_cast<std::size_t>(result.ptr - buffer));
    const auto ePos = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, ePos))
        if (isDigit(c)) digits += c;
    int exp = 0;
    // from_chars accepts a minus sign but no plus, so the plus is stepped over.
    std::from_chars(sci.data() + ePos + 1 + (sci[ePos + 1] == '+' ? 1 : 0), sci.data() + sci.size(), exp);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

    const std::string separator = decimalSeparator();
    std::string out = x < 0 ? "-" : "";
    if (exp >= 15 || exp < -15) {
        out += digits[0];
        if (digits.size() > 1) out += separator + digits.substr(1);
        out += exp < 0 ? "E-" : "E+";
        out += std::to_string(exp < 0 ? -exp : exp);
    } else if (exp >= 0) {
        // For 1200 the digits are "12" and exp is 3, so two zeros fill up four places; for 12.5
        // the digits "125" with exp 1 split after two.
        const std::size_t wholeDigits = static_cast<std::size_t>(exp) + 1;
        if (digits.size() <= wholeDigits) {
            out += digits + std::string(wholeDigits - digits.size(), '0');
        } else {
            out += digits.substr(0, wholeDigits) + separator + digits.substr(wholeDigits);
        }
    } else {
        // For 0.05 exp is -2, so one zero goes between the separator and the 5.
        out += "0" + separator + std::string(static_cast<std::size_t>(-exp - 1), '0') + digits;
    }
    return out;
}

// The tempo is multiplied by 2 to the power of resolution: 120 with resolution 2 gives 480 steps,
// and 60000 / 480 = 125. A zero, negative or NaN tempo gives nothing, as does an interval too long
// for 32 bits. A very high tempo can round to an interval of 0.
std::optional<std::int32_t> stepInterval(double tempo, int resolution) {
    const double stepsPerMinute = std::ldexp(tempo, resolution);
    if (!(stepsPerMinute > 0)) return std::nullopt;
    return toInt32(60000.0 / stepsPerMinute);
}

}  // namespace platform
