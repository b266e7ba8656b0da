/*
 * Turns character ranges into doubles or complex numbers and writes such values back in Python's
 * notation. read_number is the common core: it consumes the longest number at a position, while
 * parse_field and parse_complex_field strip blanks and demand that the whole field be used up.
 * Smaller helpers find where a line, its text before a '#', and its fields end. Input is a
 * begin/end pair that needs no terminating zero, so a pointer is compared with end before it is
 * read. The functions share no state; results go through return values and out parameters.
 */
#include "number_text.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

namespace text {

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Only the text is lowered, so `word` must already be in lower case.
bool equals_word(const char* begin, const char* end, const char* word) {
    const std::size_t length = std::strlen(word);
    if (static_cast<std::size_t>(end - begin) != length) return false;
    for (std::size_t i = 0; i < length; ++i) {
        if (lower(begin[i]) != word[i]) return false;
    }
    return true;
}

// Python's words for the values that are not finite numbers, which float() reads and a coefficient is not.
bool is_not_finite_word(const char* begin, const char* end) {
    if (begin != end && (*begin == '+' || *begin == '-')) ++begin;
    return equals_word(begin, end, "nan") || equals_word(begin, end, "inf") || equals_word(begin, end, "infinity");
}

}  // namespace

// Returns the position after the longest number at `begin`, or nullptr when there is none, so the
// caller decides whether leftover text is an error. "12x" gives 12 and stops at the x.
const char* read_number(const char* begin, const char* end, double* value, bool* infinite) {
    *infinite = false;
    const char* p = begin;
    bool negative = false;
    if (p != end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    const char* digits_begin = p;
    // The position of the first significant digit relative to the point, to tell an overflow from an
    // underflow when the value is out of range.
    std::int64_t magnitude = 0;
    bool significant = false;
    std::int64_t integer_digits = 0;
    while (p != end && is_digit(*p)) {
        if (*p != '0') significant = true;
        // Leading zeros do not count: "0012" gives 2, and "0.001" ends at -2 because the zeros
        // after the point subtract.
        if (significant) ++magnitude;
        ++p;
        ++integer_digits;
    }
    std::int64_t fraction_digits = 0;
    if (p != end && *p == '.') {
        ++p;
        while (p != end && is_digit(*p)) {
            if (!significant) {
                if (*p != '0')
                    significant = true;
                else
                    --magnitude;
            }
            ++p;
            ++fraction_digits;
        }
    }
    // Rejects "", "-" and "." but lets "5." and ".5" through.
    if (integer_digits == 0 && fraction_digits == 0) return nullptr;
    if (p != end && (*p == 'e' || *p == 'E')) {
        // A separate pointer looks ahead; p moves past the "e" only once an exponent digit is
        // seen.
        const char* q = p + 1;
        bool exponent_negative = false;
        if (q != end && (*q == '+' || *q == '-')) exponent_negative = *q++ == '-';
        if (q != end && is_digit(*q)) {
            std::int64_t exponent = 0;
            // Capping at every digit keeps a very long exponent from overflowing the integer, and
            // the cap is still far outside the range of double.
            for (; q != end && is_digit(*q); ++q)
                exponent = std::min<std::int64_t>(exponent * 10 + (*q - '0'), 1 << 30);
            magnitude += exponent_negative ? -exponent : exponent;
            p = q;
        }  // else "1e" is the number 1 followed by "e"
    }
    // from_chars takes no "+"; it rounds to nearest as float() does.
    const char* number_begin = negative ? digits_begin - 1 : digits_begin;
    const std::from_chars_result read = std::from_chars(number_begin, p, *value);
    if (read.ec == std::errc::result_out_of_range) {
        // from_chars leaves the value unset here and does not say which way it went. "1e400" has
        // magnitude 401 and becomes infinity; "0.001e-400" has -402 and becomes a zero that keeps
        // its sign.
        if (magnitude > 0) {
            *infinite = true;
            *value = negative ? -HUGE_VAL : HUGE_VAL;
        } else {
            *value = negative ? -0.0 : 0.0;
        }
    } else if (read.ec != std::errc() || read.ptr != p) {
        return nullptr;  // not reached for text that matched the grammar
    }
    return p;
}

FieldStatus parse_field(const char* begin, const char* end, double* value) {
    while (begin != end && is_blank(*begin)) ++begin;
    while (end != begin && is_blank(end[-1])) --end;
    if (begin == end) return FieldStatus::empty;
    // Must come before read_number, which knows no words and would make "nan" merely not a number.
    if (is_not_finite_word(begin, end)) return FieldStatus::not_finite;
    bool infinite = false;
    const char* stop = read_number(begin, end, value, &infinite);
    // Covers both nullptr and a number that stops early, as in "1.5abc".
    if (stop != end) return FieldStatus::not_a_number;
    return infinite ? FieldStatus::not_finite : FieldStatus::number;
}

namespace {

bool is_imaginary_unit(char c) {
    return c == 'j' || c == 'J';
}

// One part of a complex number at `p`: [sign] [number or non-finite word]. Returns where it ends (nullptr when
// a word or number is malformed); *digits says whether a number or word was there, *not_finite whether it was
// a word or beyond double.
const char* read_part(const char* p, const char* end, double* value, bool* digits, bool* not_finite) {
    const char* start = p;
    bool negative = false;
    if (p != end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    *digits = false;
    *value = negative ? -1.0 : 1.0;  // the coefficient of a bare "j"
    // "infinity" is tried before "inf" because this is a prefix match: the shorter word would
    // leave "inity" behind. After a word, *value is still 1 or -1, so only *not_finite counts.
    for (const char* word : {"infinity", "inf", "nan"}) {
        const std::size_t length = std::strlen(word);
        if (static_cast<std::size_t>(end - p) >= length && equals_word(p, p + length, word)) {
            *digits = *not_finite = true;
            return p + length;
        }
    }
    // No digits is not yet an error: the caller accepts this for "j" and "-j", where *value is
    // already 1 or -1.
    if (p == end || (!is_digit(*p) && *p != '.')) return p;
    bool infinite = false;
    // Starts again at the sign, so that read_number applies it, also to a zero.
    const char* stop = read_number(start, end, value, &infinite);
    if (stop == nullptr) return nullptr;
    *digits = true;
    *not_finite = *not_finite || infinite;
    return stop;
}

}  // namespace

// The outputs may be written before a later check fails: "1+2" stores both parts and is then
// rejected for lacking the "j". They are meaningful only when the status is number.
FieldStatus parse_complex_field(const char* begin, const char* end, double* real, double* imag) {
    while (begin != end && is_blank(*begin)) ++begin;
    while (end != begin && is_blank(end[-1])) --end;
    if (begin == end) return FieldStatus::empty;
    if (*begin == '(') {
        if (end - begin < 2 || end[-1] != ')') return FieldStatus::not_a_number;
        ++begin;
        --end;
        while (begin != end && is_blank(*begin)) ++begin;
        while (end != begin && is_blank(end[-1])) --end;
    }
    // read_part only ever sets not_finite, so a word or overflow in either part decides the final
    // status.
    bool not_finite = false, digits = false;
    double first = 0;
    const char* p = read_part(begin, end, &first, &digits, &not_finite);
    if (p == nullptr) return FieldStatus::not_a_number;
    if (p != end && is_imaginary_unit(*p)) {  // an imaginary number alone
        if (p + 1 != end) return FieldStatus::not_a_number;
        *real = 0.0;
        *imag = first;
    } else {
        if (!digits) return FieldStatus::not_a_number;
        *real = first;
        *imag = 0.0;
        if (p != end) {
            // The second part must begin with its sign directly after the first: "1-j" gives 1 and
            // -1, while "1 - j" is rejected.
            if (*p != '+' && *p != '-') return FieldStatus::not_a_number;
            p = read_part(p, end, imag, &digits, &not_finite);
            if (p == nullptr || p == end || !is_imaginary_unit(*p) || p + 1 != end) return FieldStatus::not_a_number;
        }
    }
    return not_finite ? FieldStatus::not_finite : FieldStatus::number;
}

// A cheap test that may say yes too often, as for "jam". A no is certain, since an imaginary part
// needs its unit and the brackets need a '('.
bool may_be_complex(const char* begin, const char* end) {
    for (const char* p = begin; p != end; ++p) {
        if (is_imaginary_unit(*p) || *p == '(') return true;
    }
    return false;
}

const char* line_end(const char* begin, const char* end) {
    const char* p = begin;
    while (p != end && *p != '\n' && *p != '\r') ++p;
    return p;
}

const char* after_line_end(const char* eol, const char* end) {
    if (eol == end) return end;
    // "\r\n" counts as one line end, and a lone '\r' as one too.
    if (*eol == '\r' && eol + 1 != end && eol[1] == '\n') return eol + 2;
    return eol + 1;
}

const char* content_end(const char* begin, const char* end) {
    const void* hash = std::memchr(begin, '#', static_cast<std::size_t>(end - begin));
    return hash != nullptr ? static_cast<const char*>(hash) : end;
}

std::int64_t count_fields(const char* begin, const char* end) {
    std::int64_t count = 0;
    for_each_field(begin, end, [&](const char*, const char*) {
        ++count;
        return true;
    });
    return count;
}

void append_double(std::string& out, double value, bool with_point) {
    // NaN and infinity must leave before the digit loop below, which stops only at an 'e'.
    if (std::isnan(value)) {
        out += "nan";
        return;
    }
    if (std::isinf(value)) {
        out += value < 0 ? "-inf" : "inf";
        return;
    }
    // The shortest digits that read back to `value`, then laid out as repr does: positional notation for
    // decimal exponents from -5 to 15, scientific with a signed exponent of two digits or more otherwise.
    char buffer[32];
    const std::to_chars_result written =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const char* p = buffer;
    if (*p == '-') out += *p++;
    char digits[20];
    int digit_count = 0;
    for (; *p != 'e'; ++p) {
        if (*p != '.') digits[digit_count++] = *p;
    }
    int exponent = 0;
    // from_chars accepts a minus but no plus, so only a plus is skipped.
    std::from_chars(p + (p[1] == '+' ? 2 : 1), written.ptr, exponent);
    const int point = exponent + 1;  // digits before the decimal point
    // 0.0001 has exponent -4 and point -3, so it stays positional; 0.00001 becomes "1e-05" and
    // 1e16 becomes "1e+16".
    if (point <= -4 || point > 16) {
        out += digits[0];
        if (digit_count > 1) {
            out += '.';
            out.append(digits + 1, digit_count - 1);
        }
        out += exponent < 0 ? "e-" : "e+";
        const int size = exponent < 0 ? -exponent : exponent;
        if (size < 10) out += '0';
        out += std::to_string(size);
    } else if (point <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-point), '0');
        out.append(digits, digit_count);
    } else if (point >= digit_count) {
        out.append(digits, digit_count);
        out.append(static_cast<std::size_t>(point - digit_count), '0');
        if (with_point) out += ".0";
    } else {
        // 1234.5 has digits 12345 and point 4, giving "1234" and "5" around the point.
        out.append(digits, point);
        out += '.';
        out.append(digits + point, digit_count - point);
    }
}

void append_complex(std::string& out, double real, double imag) {
    append_double(out, real, false);
    // append_double writes a minus itself, also for -0.0, but never a sign for NaN, so the joining
    // plus is added here.
    if (std::isnan(imag) || !std::signbit(imag)) out += '+';
    append_double(out, imag, false);
    out += 'j';
}

}  // namespace text
