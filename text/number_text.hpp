// The text of polynomials, one a line, and of their roots: the grammar the command line reads and the way it
// writes complex numbers. Pure functions of bytes, no Python and no threads, so that a fuzzer can drive them.
//
// A line ends at "\n", "\r\n" or a lone "\r". What follows "#" is a comment. The numbers of a line are
// separated by commas when the line has one (blanks around each number allowed), otherwise by blanks
// (space, tab, vertical tab, form feed). A line with no number is blank and holds no polynomial.
//
// A number is Python's float syntax without "_" separators and without the words nan and inf:
//     number   := [sign] (digits ["." [digits]] | "." digits) [exponent]
//     exponent := ("e" | "E") [sign] digits          sign := "+" | "-"      digits := [0-9]+
// rounded to the nearest double, as float() rounds it. A value beyond the largest double is refused as
// infinite; one below the smallest becomes zero, as in Python. read_number stops where a number ends, so that
// a complex number ("1+2j") can go on after it.
//
// A complex number is Python's complex() syntax, its parts read as numbers are (so without "_" separators):
//     complex   := "(" [blanks] body [blanks] ")" | body
//     body      := real | imaginary | real ("+" | "-") [number] j
//     real      := [sign] number          imaginary := [sign] [number] j          j := "j" | "J"
// "j" alone is 1j; a real part left out is +0.0, as complex("-2j") gives. A part that is a word nan, inf or
// infinity (which complex() reads) or beyond the largest double makes the number not finite.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace text {

enum class FieldStatus { number, empty, not_a_number, not_finite };

// Reads the number at the start of [begin, end) into *value; returns where it ends, or nullptr when no
// number starts there. Sets *infinite when the text is a number too large for a double.
const char* read_number(const char* begin, const char* end, double* value, bool* infinite);

// One field of a line: a number with blanks around it and nothing else.
FieldStatus parse_field(const char* begin, const char* end, double* value);

// One field of a line holding a complex number (or a real one, whose imaginary part is +0.0).
FieldStatus parse_complex_field(const char* begin, const char* end, double* real, double* imag);

// Whether text may hold a complex number: it has a "j", "J" or "(". Text without one is read as real.
bool may_be_complex(const char* begin, const char* end);

// Where the line that starts at `begin` ends (its first "\n" or "\r", or `end`).
const char* line_end(const char* begin, const char* end);

// The start of the next line after a line ending at `eol` ("\r\n" counts as one ending).
const char* after_line_end(const char* eol, const char* end);

// The part of a line before its comment.
const char* content_end(const char* begin, const char* end);

// The number of fields of a line's content (0 for a blank line).
std::int64_t count_fields(const char* begin, const char* end);

// Calls visit(field_begin, field_end) for each field of a line's content, in order; stops early, returning
// false, when visit does.
template <typename Visit>
bool for_each_field(const char* begin, const char* end, Visit visit);

// `value` as Python's repr writes a float: the shortest text that reads back to it ("0.1", "1e+16", "inf");
// with_point adds ".0" to integral values as repr(float) does; without it, as repr(complex) writes a part.
void append_double(std::string& out, double value, bool with_point);

// `value` as repr(complex) writes it, without the parentheses and always with both parts: "1+0j",
// "-0.5-0.8660254037844386j", "0+1j", "nan+nanj".
void append_complex(std::string& out, double real, double imag);

// ----------------------------------------------------------------------------------------------------------

inline bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

template <typename Visit>
bool for_each_field(const char* begin, const char* end, Visit visit) {
    const char* comma = begin;
    while (comma != end && *comma != ',') ++comma;
    if (comma != end) {  // comma separated: every field counts, empty ones too
        const char* field = begin;
        for (;;) {
            const char* stop = field;
            while (stop != end && *stop != ',') ++stop;
            if (!visit(field, stop)) return false;
            if (stop == end) return true;
            field = stop + 1;
        }
    }
    const char* p = begin;
    for (;;) {
        while (p != end && is_blank(*p)) ++p;
        if (p == end) return true;
        const char* field = p;
        while (p != end && !is_blank(*p)) ++p;
        if (!visit(field, p)) return false;
    }
}

}  // namespace text
