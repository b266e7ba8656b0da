// The number grammar of text/number_text.hpp and the block parser of batch/text_rows.hpp: fields against
// the values float() gives (written here as exact double literals), line endings, padding, the first bad line.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "number_text.hpp"
#include "text_rows.hpp"

namespace {

// Passes the text as a begin pointer and a one-past-the-end pointer, so the length comes from the
// string and not from a terminator.
text::FieldStatus field(const std::string& s, double* value) {
    return text::parse_field(s.data(), s.data() + s.size(), value);
}

// `value` counts only where `status` is number; the 0 in the other rows is filler and is not
// compared.
struct FieldCase {
    const char* text;
    text::FieldStatus status;
    double value;
};

TEST(NumberText, FieldsFollowPythonFloatSyntaxWithoutSeparatorsOrNonFiniteWords) {
    using S = text::FieldStatus;
    // The edges sit close to a limit on purpose. 2.4703282292062328e-324 lies just above half the
    // least subnormal (about 4.94e-324), so it must round up and not to zero. -1.8e308 is just
    // past the largest double. The last exponent does not fit a 64-bit integer, so a reader that
    // let it wrap could take it for a small one.
    const FieldCase cases[] = {
        {"1", S::number, 1.0},
        {" -3 ", S::number, -3.0},
        {"+2.5", S::number, 2.5},
        {"1.", S::number, 1.0},
        {".5", S::number, 0.5},
        {"-.5e-3", S::number, -0.0005},
        {"1E+2", S::number, 100.0},
        {"007", S::number, 7.0},
        {"0.1", S::number, 0x1.999999999999ap-4},                         // correctly rounded
        {"2.4703282292062328e-324", S::number, 0x0.0000000000001p-1022},  // rounds up to the least subnormal
        {"1e-400", S::number, 0.0},                                       // below every double: zero, as float() gives
        {"1.7976931348623157e308", S::number, 0x1.fffffffffffffp+1023},
        {"", S::empty, 0},
        {" \t", S::empty, 0},
        {"1_000", S::not_a_number, 0},
        {"1e", S::not_a_number, 0},
        {".", S::not_a_number, 0},
        {"-", S::not_a_number, 0},
        {"0x10", S::not_a_number, 0},
        {"1 2", S::not_a_number, 0},
        {"1+2j", S::not_a_number, 0},
        {"--1", S::not_a_number, 0},
        {"e5", S::not_a_number, 0},
        {"nan", S::not_finite, 0},
        {"-Inf", S::not_finite, 0},
        {"+infinity", S::not_finite, 0},
        {"1e400", S::not_finite, 0},
        {"-1.8e308", S::not_finite, 0},
        {"1e999999999999999999999", S::not_finite, 0},
    };
    for (const FieldCase& c : cases) {
        // No row expects -7, so a parse that reports a number without storing one fails the
        // comparison below.
        double value = -7;
        EXPECT_EQ(field(c.text, &value), c.status) << c.text;
        if (c.status == S::number) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
    // A negative number too small for a double becomes zero but keeps its sign. Since -0.0 == 0.0,
    // the table's comparison could not tell, and the sign bit is asked for here.
    double value = 1;
    ASSERT_EQ(field("-1e-400", &value), text::FieldStatus::number);
    EXPECT_TRUE(value == 0 && std::signbit(value));
}

// Builds each spelling piece by piece (sign, digits, point, digits, exponent) so that it always
// fits the grammar, then compares the result with strtod bit for bit. The fixed seed makes a
// failing text come up again on the next run.
TEST(NumberText, RandomNumbersReadAsStrtodReadsThem) {
    // glibc's strtod rounds correctly: an independent reference for every spelling of the grammar.
    std::mt19937_64 random(11);
    const char* signs[] = {"", "+", "-"};
    const char* exponent_marks[] = {"e", "E"};
    for (int i = 0; i < 200000; ++i) {
        std::string s = signs[random() % 3];
        // 0 to 21 digits on each side make up to 42 in all, more than a 64-bit integer can hold,
        // so the rounding has to stay right for long inputs too.
        const int integer_digits = static_cast<int>(random() % 22);
        const int fraction_digits = static_cast<int>(random() % 22);
        for (int d = 0; d < integer_digits; ++d) s += static_cast<char>('0' + random() % 10);
        // The point is required before fraction digits and optional without them, which also
        // produces forms such as "12.".
        if (fraction_digits > 0 || random() % 2 == 0) s += '.';
        for (int d = 0; d < fraction_digits; ++d) s += static_cast<char>('0' + random() % 10);
        // With no digits on either side the text so far is a sign at most, perhaps with a point;
        // the 7 turns it into "7" or ".7", since a number needs at least one digit.
        if (integer_digits == 0 && fraction_digits == 0) s += '7';
        if (random() % 2 == 0) {
            s += exponent_marks[random() % 2];
            s += signs[random() % 3];
            // Exponents from 0 to 399 with either sign run past both ends of double's range, so
            // overflow to infinity and underflow to zero both turn up.
            s += std::to_string(random() % 400);
        }
        const double want = std::strtod(s.c_str(), nullptr);
        double got = 0;
        const text::FieldStatus status = field(s, &got);
        // strtod answers an overflow with infinity, where the parser has a status of its own. An
        // underflow is no such case: it stays a number, zero or subnormal, and goes to the bit
        // comparison.
        if (std::isinf(want)) {
            EXPECT_EQ(status, text::FieldStatus::not_finite) << s;
        } else {
            ASSERT_EQ(status, text::FieldStatus::number) << s;
            EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << s;  // the sign of a zero too
        }
    }
}

// read_number takes the longest number at the start and returns where it stopped, leaving the
// caller to judge the rest. In "1.5+2j" that is offset 3, the "+", which starts the imaginary
// part.
TEST(NumberText, ReadNumberStopsWhereAComplexNumberWouldGoOn) {
    const std::string s = "1.5+2j";
    double value = 0;
    // Starts as true so that the check below proves the call cleared it for a finite number.
    bool infinite = true;
    const char* stop = text::read_number(s.data(), s.data() + s.size(), &value, &infinite);
    ASSERT_NE(stop, nullptr);
    EXPECT_EQ(stop - s.data(), 3);
    EXPECT_EQ(value, 1.5);
    EXPECT_FALSE(infinite);
}

struct ComplexCase {
    const char* text;
    text::FieldStatus status;
    double real, imag;  // as complex(text) gives them, the signs of zeros included
};

TEST(NumberText, ComplexFieldsFollowPythonComplexSyntaxWithoutSeparatorsOrNonFiniteWords) {
    using S = text::FieldStatus;
    // Syntax is settled before finiteness: "info" and "nan+1" begin with a non-finite word but are
    // no complex number as a whole, so they are not_a_number, while "inf-2j" is well formed and
    // therefore not_finite. Spaces may stand around the number and just inside the parentheses,
    // but not between its two parts, as "1 +2j" shows.
    const ComplexCase cases[] = {
        {"1+2j", S::number, 1, 2},
        {"-3j", S::number, 0.0, -3},  // no real part: +0.0
        {"2J", S::number, 0.0, 2},
        {"1e3-4.5e-2j", S::number, 1000, -0.045},
        {"(1+2j)", S::number, 1, 2},
        {" ( -1.5-0j ) ", S::number, -1.5, -0.0},
        {"(7)", S::number, 7, 0.0},
        {"5", S::number, 5, 0.0},
        {"-0", S::number, -0.0, 0.0},
        {"j", S::number, 0.0, 1},
        {"-J", S::number, 0.0, -1},
        {"1-j", S::number, 1, -1},
        {"+.5+1.e1j", S::number, 0.5, 10},
        {"1e+2j", S::number, 0.0, 100},  // the exponent's sign is not the imaginary part's
        {"-0j", S::number, 0.0, -0.0},
        {"0.1j", S::number, 0.0, 0x1.999999999999ap-4},
        {"1e-400+1e-400j", S::number, 0.0, 0.0},
        {"", S::empty, 0, 0},
        {"()", S::not_a_number, 0, 0},
        {"( )", S::not_a_number, 0, 0},
        {"(1+2j", S::not_a_number, 0, 0},
        {"1+2j)", S::not_a_number, 0, 0},
        {"((1))", S::not_a_number, 0, 0},
        {"1+2", S::not_a_number, 0, 0},
        {"2j+1", S::not_a_number, 0, 0},
        {"1+-2j", S::not_a_number, 0, 0},
        {"1++2j", S::not_a_number, 0, 0},
        {"1+2jj", S::not_a_number, 0, 0},
        {"1+2i", S::not_a_number, 0, 0},
        {"1 +2j", S::not_a_number, 0, 0},
        {".j", S::not_a_number, 0, 0},
        {"+", S::not_a_number, 0, 0},
        {"1ej", S::not_a_number, 0, 0},
        {"0x1j", S::not_a_number, 0, 0},
        {"1_0j", S::not_a_number, 0, 0},  // complex() takes "_" between digits; no number here does
        {"j1", S::not_a_number, 0, 0},
        {"info", S::not_a_number, 0, 0},
        {"nan+1", S::not_a_number, 0, 0},
        {"infj", S::not_finite, 0, 0},
        {"-Infinityj", S::not_finite, 0, 0},
        {"1+nanj", S::not_finite, 0, 0},
        {"(nan)", S::not_finite, 0, 0},
        {"inf-2j", S::not_finite, 0, 0},
        {"1e400j", S::not_finite, 0, 0},
        {"-1e400+1j", S::not_finite, 0, 0},
    };
    for (const ComplexCase& c : cases) {
        // No row expects -7 in either part, so a part left unwritten shows up, including the zero
        // that must be stored when the text has no real or no imaginary part.
        double real = -7, imag = -7;
        const std::string s = c.text;
        EXPECT_EQ(text::parse_complex_field(s.data(), s.data() + s.size(), &real, &imag), c.status) << c.text;
        if (c.status == S::number) {
            EXPECT_EQ(real, c.real) << c.text;
            EXPECT_EQ(imag, c.imag) << c.text;
            // == holds between 0.0 and -0.0, so the signs need their own checks: "-0j" must give
            // +0.0 and -0.0, and "-0" the reverse.
            EXPECT_EQ(std::signbit(real), std::signbit(c.real)) << c.text;
            EXPECT_EQ(std::signbit(imag), std::signbit(c.imag)) << c.text;
        }
    }
}

std::string complex_text(double re, double im) {
    std::string out;
    text::append_complex(out, re, im);
    return out;
}

// With true as the last argument an integral value keeps its ".0" (5.0 gives "5.0"), whereas the
// parts of a complex number are written without it ("1+0j").
std::string double_text(double x) {
    std::string out;
    text::append_double(out, x, true);
    return out;
}

TEST(NumberText, NumbersAreWrittenAsPythonReprWritesThem) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Expected texts are Python 3's repr(complex(re, im)) without the parentheses, "0+" before a missing real part.
    EXPECT_EQ(complex_text(1, 0), "1+0j");
    EXPECT_EQ(complex_text(0.0, 1), "0+1j");
    EXPECT_EQ(complex_text(-0.0, 1), "-0+1j");
    // The sign of a negative zero takes the place of the joining "+", so the text keeps it.
    EXPECT_EQ(complex_text(0.0, -0.0), "0-0j");
    // The sign of a NaN is dropped, and the joining "+" is still written.
    EXPECT_EQ(complex_text(nan, -nan), "nan+nanj");
    EXPECT_EQ(complex_text(-inf, inf), "-inf+infj");
    EXPECT_EQ(complex_text(1e300, -2.5e-7), "1e+300-2.5e-07j");
    EXPECT_EQ(complex_text(-0.5, -0.8660254037844386), "-0.5-0.8660254037844386j");
    // These two lines straddle the switches of notation: 1e15 is positional and 1e16 has an
    // exponent; 0.0001 is positional and 0.00001 has an exponent of at least two digits.
    EXPECT_EQ(complex_text(1e16, 1e15), "1e+16+1000000000000000j");
    EXPECT_EQ(complex_text(0.0001, 0.00001), "0.0001+1e-05j");
    EXPECT_EQ(complex_text(123456789.125, 5e-324), "123456789.125+5e-324j");
    EXPECT_EQ(complex_text(1.7976931348623157e308, 0.1), "1.7976931348623157e+308+0.1j");
    // repr(float): integral values keep ".0" in positional notation only.
    EXPECT_EQ(double_text(5.0), "5.0");
    EXPECT_EQ(double_text(-0.0), "-0.0");
    EXPECT_EQ(double_text(1e16), "1e+16");
    EXPECT_EQ(double_text(5.475220971051798e-23), "5.475220971051798e-23");
    EXPECT_EQ(double_text(inf), "inf");
}

// The outcome of one parse_text call together with the buffer it filled, `width` doubles to a row.
struct Parsed {
    batch::TextChunk chunk;
    std::vector<double> rows;
};

// Parses with a stop check that never asks to stop, so the call must return true. That holds for
// bad input too: a bad line is reported in chunk.error and not by the return value.
Parsed parse(const std::string& data, std::int64_t width, std::int64_t max_rows, bool at_end = true,
             std::int64_t threads = 1) {
    Parsed parsed;
    // The buffer has room for max_rows full rows, and the -99 fill shows any slot the parser
    // failed to write, padding zeros included.
    parsed.rows.assign(static_cast<std::size_t>(width * max_rows), -99.0);
    EXPECT_TRUE(batch::parse_text(data.data(), data.size(), at_end, width, max_rows, threads, parsed.rows.data(),
                                  &parsed.chunk, [] { return false; }));
    return parsed;
}

TEST(TextRows, EveryLineEndingSeparatesPolynomials) {
    const std::string data = "1 -3 2\r1 0 -1\r\n# note\n\n2,3\r";
    const batch::TextScan scan = batch::scan_text(data.data(), data.size(), true, 1);
    // The five lines are two polynomials, the comment, the blank line and "2,3". "\r\n" counts as
    // one ending; taken as two it would add a line.
    EXPECT_EQ(scan.lines, 5);
    EXPECT_EQ(scan.rows, 3);
    EXPECT_EQ(scan.width, 3);
    EXPECT_EQ(scan.consumed, static_cast<std::int64_t>(data.size()));

    const Parsed parsed = parse(data, 3, 10);
    // -1 means that no bad line was found; line numbers start at 0.
    EXPECT_EQ(parsed.chunk.error.line, -1);
    EXPECT_EQ(parsed.chunk.rows, 3);
    EXPECT_EQ(parsed.chunk.lines, 5);
    // The short row "2,3" is padded on the left to 0 2 3, so the constant term stays in the last
    // column.
    const std::vector<double> want = {1, -3, 2, 1, 0, -1, 0, 2, 3};
    EXPECT_EQ(std::vector<double>(parsed.rows.begin(), parsed.rows.begin() + 9), want);
}

TEST(TextRows, ABlockStopsBeforeALineThatMayGoOn) {
    // Without at_end, a last line with no ending waits for more, and so does a final "\r" (it may be "\r\n").
    for (const std::string& data : {std::string("1 2\n3 4"), std::string("1 2\n3 4\r")}) {
        const batch::TextScan scan = batch::scan_text(data.data(), data.size(), false, 1);
        // Only "1 2\n", 4 bytes, is certain to be complete. The caller must offer the rest again
        // with more data behind it, or with at_end set.
        EXPECT_EQ(scan.consumed, 4) << data;
        EXPECT_EQ(scan.rows, 1) << data;
        const Parsed parsed = parse(data, 2, 10, false);
        EXPECT_EQ(parsed.chunk.consumed, 4);
        EXPECT_EQ(parsed.chunk.rows, 1);
    }
    const std::string split = "1 2\r\n3 4\r\n";
    // A "\r" already followed by its "\n" is a finished ending, so both lines of 5 bytes are taken
    // even without at_end.
    EXPECT_EQ(batch::scan_text(split.data(), split.size(), false, 1).consumed, 10);
}

TEST(TextRows, ALineThatMayHoldAComplexNumberMakesTheRowsComplex) {
    struct ScanCase {
        const char* data;
        bool complex;
    };
    // A "j", "J" or "(" outside a comment is enough, even when the parentheses hold a real number
    // as in "(2)".
    const ScanCase cases[] = {
        {"1 2\n3 4\n", false}, {"1 2 # j in a comment\n", false}, {"1 2\n3 -4j\n", true}, {"1,(2)\n", true},
        {"1 J\n", true},
    };
    for (const ScanCase& c : cases) {
        const std::string data = c.data;
        for (std::int64_t threads : {1, 3}) {
            EXPECT_EQ(batch::scan_text(data.data(), data.size(), true, threads).complex, c.complex) << c.data;
        }
    }
    // Complex rows are padded with zeros as real ones; their real numbers read as by the real grammar.
    const std::string data = "1+2j, -3j\n(4)\n0.1 -j 2e-1\n";
    // Three rows of width 3, filled with a value that none of the expected entries has.
    std::vector<std::complex<double>> rows(9, {-99, -99});
    batch::TextChunk chunk;
    ASSERT_TRUE(batch::parse_text(data.data(), data.size(), true, 3, 3, 2, rows.data(), &chunk, [] { return false; }));
    EXPECT_EQ(chunk.rows, 3);
    EXPECT_EQ(chunk.error.line, -1);
    using C = std::complex<double>;
    // Row by row: 0, 1+2j, -3j; then 0, 0, 4; then 0.1, -j, 0.2.
    const std::vector<C> want = {0, {1, 2}, {0, -3}, 0, 0, 4, 0.1, {0, -1}, 0.2};
    EXPECT_EQ(rows, want);
    // A bad complex field is reported as a real one is.
    const std::string bad = "1+2j\n1+2\n";
    ASSERT_TRUE(batch::parse_text(bad.data(), bad.size(), true, 1, 2, 1, rows.data(), &chunk, [] { return false; }));
    EXPECT_EQ(chunk.error.line, 1);
    EXPECT_EQ(chunk.error.status, text::FieldStatus::not_a_number);
    // field_begin and field_end are offsets into the whole block, not into the line.
    EXPECT_EQ(bad.substr(chunk.error.field_begin, chunk.error.field_end - chunk.error.field_begin), "1+2");
}

TEST(TextRows, ThreadsCutABlockIntoPiecesWithTheSameResult) {
    std::string data;
    const char* lines[] = {"1 2 3\r\n", "# comment\r", "4,5\n", "\n", "-6e-3\r", ".5 7 8 9\r\n"};
    // The six lines repeat 20000 times, and four of the six are rows, which gives the 80000 rows
    // expected below; the widest has 4 numbers.
    for (int i = 0; i < 120000; ++i) data += lines[i % 6];
    data += "10 11";  // no ending: left for the next block unless at_end
    for (bool at_end : {false, true}) {
        const batch::TextScan one = batch::scan_text(data.data(), data.size(), at_end, 1);
        const batch::TextScan many = batch::scan_text(data.data(), data.size(), at_end, 7);
        // "10 11" is 5 bytes and has no ending, so it is held back unless at_end is set, and then
        // it adds one row.
        EXPECT_EQ(one.consumed, static_cast<std::int64_t>(data.size()) - (at_end ? 0 : 5));
        EXPECT_EQ(many.consumed, one.consumed);
        EXPECT_EQ(many.lines, one.lines);
        EXPECT_EQ(many.rows, 80000 + (at_end ? 1 : 0));
        EXPECT_EQ(many.rows, one.rows);
        EXPECT_EQ(many.width, 4);
        // max_rows cuts inside a piece: right after the row that fills the chunk.
        const Parsed serial = parse(data, 4, 50001, at_end, 1);
        // 50001 is 12500 rounds of four rows and one more, so the parse ends after a "1 2 3" line.
        // With 7 threads the line and byte counts must still stop there and not at the end of a
        // piece.
        const Parsed threaded = parse(data, 4, 50001, at_end, 7);
        EXPECT_EQ(threaded.chunk.rows, 50001);
        EXPECT_EQ(threaded.chunk.lines, serial.chunk.lines);
        EXPECT_EQ(threaded.chunk.consumed, serial.chunk.consumed);
        EXPECT_EQ(threaded.rows, serial.rows);
        const std::vector<double> first_rows = {0, 1, 2, 3, 0, 0, 4, 5, 0, 0, 0, -6e-3, 0.5, 7, 8, 9};
        EXPECT_EQ(std::vector<double>(threaded.rows.begin(), threaded.rows.begin() + 16), first_rows);
    }
}

TEST(TextRows, AtMostMaxRowsAreParsedAndTheRestIsLeft) {
    const std::string data = "1\n\n2\n3\n";
    const Parsed parsed = parse(data, 1, 2);
    EXPECT_EQ(parsed.chunk.rows, 2);
    EXPECT_EQ(parsed.chunk.lines, 3);  // the blank line between the two rows
    // "1\n", "\n" and "2\n" make 5 bytes; "3\n" is left for the next call.
    EXPECT_EQ(parsed.chunk.consumed, 5);
}

// `line` counts from the start of `data`, which the test puts behind many good lines. `status` and
// `field` are not checked where `too_wide` is set.
struct BadCase {
    const char* name;
    const char* data;
    std::int64_t width;
    std::int64_t line;
    text::FieldStatus status;
    bool too_wide;
    const char* field;
};

TEST(TextRows, TheFirstBadLineIsReportedWithItsField) {
    using S = text::FieldStatus;
    const BadCase cases[] = {
        {"word", "1 2\n1 x 3\n", 3, 1, S::not_a_number, false, "x"},
        {"empty-field", "1,2\n1,,2\n", 3, 1, S::empty, false, ""},
        {"trailing-comma", "1,2,\n", 3, 0, S::empty, false, ""},
        {"infinite-before-comment", "1 2\n\n# c\n1 inf # here\n", 2, 3, S::not_finite, false, "inf"},
        {"separator", "1_000 2\n", 2, 0, S::not_a_number, false, "1_000"},
        {"first-of-two", "1 2\nx\n1 y\n", 2, 1, S::not_a_number, false, "x"},
        {"wider-than-scanned", "1 2\n1 2 3\n", 2, 1, S::number, true, ""},
    };
    for (const BadCase& c : cases) {
        for (std::int64_t threads : {1, 4}) {
            // Many good rows, every line ending, before the bad ones: the block is cut into pieces for the threads.
            std::string data;
            const char* endings[] = {"\n", "\r\n", "\r"};
            const std::int64_t before = 60000;
            // The last good line ends in "\r" (59999 % 3 is 2). Each case's data begins with a
            // digit, so that "\r" stays an ending by itself and the line count holds.
            for (std::int64_t i = 0; i < before; ++i) data += std::string("1") + endings[i % 3];
            data += c.data;
            // Twice the good rows leaves ample room, so the row limit cannot end the parse before
            // the bad line.
            const Parsed parsed = parse(data, c.width, 2 * before, true, threads);
            const batch::TextError& e = parsed.chunk.error;
            // The number counts from the start of the block, even if the thread that found the
            // line began in the middle of it.
            EXPECT_EQ(e.line, before + c.line) << c.name;
            EXPECT_EQ(e.too_wide, c.too_wide) << c.name;
            if (c.too_wide) continue;
            EXPECT_EQ(e.status, c.status) << c.name;
            // The reported range may include spaces around the field, so they are trimmed before
            // the comparison.
            std::string field = data.substr(e.field_begin, e.field_end - e.field_begin);
            while (!field.empty() && field.back() == ' ') field.pop_back();
            while (!field.empty() && field.front() == ' ') field.erase(0, 1);
            EXPECT_EQ(field, c.field) << c.name;
            // The line's range leaves out its ending, so it can be quoted in a message as it is.
            const std::string line = data.substr(e.line_begin, e.line_end - e.line_begin);
            EXPECT_EQ(line.find('\n'), std::string::npos) << c.name;
            EXPECT_NE(line.find(c.field), std::string::npos) << c.name;
        }
    }
}

TEST(TextRows, CsvHoldsARowOfRootsALineWithRadiiAfterEachRoot) {
    const std::complex<double> roots[] = {{1, 0}, {-2, 0.5}, {0.0, -1}, {3, 0}};
    const double radii[] = {1e-16, 0, 2.5, 1};
    std::string out;
    ASSERT_TRUE(batch::format_csv(roots, nullptr, 2, 2, 2, &out, [] { return false; }));
    EXPECT_EQ(out, "1+0j,-2+0.5j\n0-1j,3+0j\n");
    // `out` still holds the first text, and the expected result shows that the call replaces it
    // and does not append. Radii are written as floats, so 0 becomes "0.0".
    ASSERT_TRUE(batch::format_csv(roots, radii, 2, 2, 1, &out, [] { return false; }));
    EXPECT_EQ(out, "1+0j,1e-16,-2+0.5j,0.0\n0-1j,2.5,3+0j,1.0\n");
}

TEST(TextRows, ACallerStopsAParse) {
    // Long enough on one thread to outlast the driver's first poll.
    constexpr std::int64_t lines = 4000000;
    std::string data;
    for (std::int64_t i = 0; i < lines; ++i) data += "1.25 -2.5e-3 3\n";
    std::vector<double> rows(3 * lines);
    batch::TextChunk chunk;
    // The stop check says yes from its first call. False is how a stopped parse differs from a
    // finished one, and the rows are not looked at after it.
    EXPECT_FALSE(
        batch::parse_text(data.data(), data.size(), true, 3, lines, 1, rows.data(), &chunk, [] { return true; }));
}

}  // namespace
