// Text of polynomials to rows, and rows of roots to CSV text, for whole blocks of a file on every core. The
// grammar is text/number_text.hpp's; this layer cuts a block into lines and spreads them over threads.
#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <string>

#include "number_text.hpp"
#include "row_driver.hpp"

namespace batch {

// What a pass over a block found. A block is cut after its last complete line: one whose ending is in the
// block, and not a final "\r" that the next block may continue with "\n", unless `at_end` says no block
// follows. `consumed` bytes hold `lines` lines, of which `rows` hold a polynomial, the widest with `width`
// numbers; `complex` when a line may hold a complex number (text::may_be_complex), so that the rows are to be
// read as complex.
struct TextScan {
    std::int64_t consumed = 0;
    std::int64_t lines = 0;
    std::int64_t rows = 0;
    std::int64_t width = 0;
    bool complex = false;
};

TextScan scan_text(const char* data, std::size_t size, bool at_end, std::int64_t threads);

// The first bad line of a block: its number in the block (from 0), its text and the bad field's, as offsets
// into the block. A line wider than the rows (the file changed since it was scanned) has no field.
struct TextError {
    std::int64_t line = -1;
    text::FieldStatus status = text::FieldStatus::number;
    bool too_wide = false;
    std::int64_t line_begin = 0, line_end = 0, field_begin = 0, field_end = 0;
};

struct TextChunk {
    std::int64_t consumed = 0;  // bytes of the block read
    std::int64_t lines = 0;     // lines in those bytes, blank ones included
    std::int64_t rows = 0;      // rows written
    TextError error;            // error.line >= 0: a bad line; nothing after `rows` is meaningful
};

// Parses the complete lines at the start of `data` into at most `max_rows` rows of `width` coefficients
// each (row-major in `rows`, each line's numbers right-aligned, zeros before them), on `threads` threads.
// Returns false when should_stop asked to stop.
bool parse_text(const char* data, std::size_t size, bool at_end, std::int64_t width, std::int64_t max_rows,
                std::int64_t threads, double* rows, TextChunk* chunk, const StopCheck& should_stop);

// The same into complex rows, each number read by the complex grammar (text::parse_complex_field).
bool parse_text(const char* data, std::size_t size, bool at_end, std::int64_t width, std::int64_t max_rows,
                std::int64_t threads, std::complex<double>* rows, TextChunk* chunk, const StopCheck& should_stop);

// Rows of roots (row-major, `columns` a row) as CSV lines: the roots of a row separated by commas, each
// followed by its radius when `radii` is not null, as Python writes numbers. Returns false when stopped.
bool format_csv(const std::complex<double>* roots, const double* radii, std::int64_t rows, std::int64_t columns,
                std::int64_t threads, std::string* out, const StopCheck& should_stop);

}  // namespace batch
