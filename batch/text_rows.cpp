/*
 * Turns blocks of text into dense rows of numbers, and arrays of roots back into CSV. Reading
 * trims the block to complete lines, cuts it at line boundaries into pieces and counts each piece
 * in parallel. Running sums of those counts tell each piece its first row and line number, so the
 * parsing pass can fill the output in parallel too, with a lock only for reporting errors. The
 * parser needs the row width up front, which the scan can supply. Writing builds one string per
 * row and joins them in row order.
 */
#include "text_rows.hpp"

#include <algorithm>
#include <mutex>
#include <vector>

namespace batch {

namespace {

// Calls visit(line_begin, content_end, line_end) for every line of [begin, end), which holds whole lines,
// until visit returns false; returns where the first unvisited line starts.
template <typename Visit>
const char* for_each_line(const char* begin, const char* end, Visit visit) {
    // A line that visit refuses counts as unvisited, so the returned pointer is that line's start;
    // parse_rows relies on this to cut a piece.
    const char* line = begin;
    while (line != end) {
        const char* eol = text::line_end(line, end);
        if (!visit(line, text::content_end(line, eol), eol)) break;
        line = text::after_line_end(eol, end);
    }
    return line;
}

// The end of the block's complete lines: after its last "\n", or after a "\r" that is not its last byte
// (a final "\r" may be the first half of "\r\n"); the whole block when no other block follows.
const char* complete_lines_end(const char* data, std::size_t size, bool at_end) {
    if (at_end) return data + size;
    // For "1,2\n3," the search stops at index 3 and returns data + 4, leaving "3," for later. For
    // "1\r" the last byte is passed over and nothing is complete.
    for (std::size_t i = size; i-- > 0;) {
        if (data[i] == '\n' || (data[i] == '\r' && i + 1 < size)) return data + i + 1;
    }
    return data;
}

// Where the line after `p` starts: `p` moved past the next line ending.
const char* next_line_start(const char* p, const char* end) {
    return text::after_line_end(text::line_end(p, end), end);
}

// Whole lines cut into pieces of about equal size, for the threads; a piece is at least kPieceBytes, so
// that a small block is not spread thin.
constexpr std::size_t kPieceBytes = 1 << 15;

// A run of whole lines. Lines without fields count in lines but not in rows, so rows <= lines.
struct Piece {
    const char* begin;
    const char* end;
    std::int64_t lines = 0;
    std::int64_t rows = 0;
    std::int64_t width = 0;
    bool complex = false;
};

// 1 MiB for 4 threads gives min(16, 32) = 16 pieces, 100000 bytes give 3, and an empty range gives
// none. Several pieces per thread even out the load when some parse more slowly.
std::vector<Piece> cut_pieces(const char* begin, const char* end, std::int64_t threads) {
    const std::size_t size = static_cast<std::size_t>(end - begin);
    const std::size_t count = std::max<std::size_t>(
        1, std::min<std::size_t>(static_cast<std::size_t>(std::max<std::int64_t>(threads, 1)) * 4, size / kPieceBytes));
    std::vector<Piece> pieces;
    pieces.reserve(count);
    const char* start = begin;
    for (std::size_t k = 1; k <= count && start != end; ++k) {
        // A long line may have carried start past this nominal cut, hence the max. The last piece
        // runs to end and takes the remainder of the division.
        const char* stop = k == count ? end : std::max(start, begin + size / count * k);
        // The search begins one byte back, so a cut that already falls just after a line ending
        // stays there instead of swallowing the next line.
        if (stop != end) stop = next_line_start(stop == begin ? stop : stop - 1, end);
        // One line covered this whole share, so there is nothing left to cut here.
        if (stop <= start) continue;
        pieces.push_back({start, stop});
        start = stop;
    }
    return pieces;
}

// Counts the lines, rows and widest row of every piece, on `threads` threads.
bool count_pieces(std::vector<Piece>& pieces, std::int64_t threads, const StopCheck& should_stop) {
    // Each job writes only its own piece, so no lock is needed. The jobs don't ask their
    // Interrupt, so a stop takes effect between pieces, not inside one.
    return run_rows(
        static_cast<std::int64_t>(pieces.size()), threads, [] { return 0; },
        [&](int, std::int64_t index, const Interrupt&) {
            Piece& piece = pieces[static_cast<std::size_t>(index)];
            for_each_line(piece.begin, piece.end, [&](const char* line, const char* content, const char*) {
                const std::int64_t fields = text::count_fields(line, content);
                ++piece.lines;
                if (fields > 0) {
                    ++piece.rows;
                    piece.width = std::max(piece.width, fields);
                    piece.complex = piece.complex || text::may_be_complex(line, content);
                }
                return true;
            });
        },
        should_stop);
}

// One number of a field into a real or a complex row.
text::FieldStatus parse_number(const char* begin, const char* end, double* out) {
    return text::parse_field(begin, end, out);
}

// Overloading on the output type lets parse_rows serve both kinds of number. Here *out is written
// whatever the status, so a failed field still stores something.
text::FieldStatus parse_number(const char* begin, const char* end, std::complex<double>* out) {
    double real = 0, imag = 0;
    const text::FieldStatus status = text::parse_complex_field(begin, end, &real, &imag);
    *out = {real, imag};
    return status;
}

// Declared ahead because the parse_text overloads call it before its definition.
template <typename Number>
bool parse_rows(const char* data, std::size_t size, bool at_end, std::int64_t width, std::int64_t max_rows,
                std::int64_t threads, Number* rows, TextChunk* chunk, const StopCheck& should_stop);

}  // namespace

TextScan scan_text(const char* data, std::size_t size, bool at_end, std::int64_t threads) {
    TextScan scan;
    const char* stop = complete_lines_end(data, size, at_end);
    std::vector<Piece> pieces = cut_pieces(data, stop, threads);
    // This check declines every stop, so the scan runs to its end and the result of count_pieces
    // can be ignored.
    count_pieces(pieces, threads, [] { return false; });
    for (const Piece& piece : pieces) {
        scan.lines += piece.lines;
        scan.rows += piece.rows;
        scan.width = std::max(scan.width, piece.width);
        // One possibly complex line makes the whole block complex.
        scan.complex = scan.complex || piece.complex;
    }
    scan.consumed = stop - data;
    return scan;
}

// rows needs room for width numbers for each row taken, which is at most max_rows rows.
bool parse_text(const char* data, std::size_t size, bool at_end, std::int64_t width, std::int64_t max_rows,
                std::int64_t threads, double* rows, TextChunk* chunk, const StopCheck& should_stop) {
    return parse_rows(data, size, at_end, width, max_rows, threads, rows, chunk, should_stop);
}

bool parse_text(const char* data, std::size_t size, bool at_end, std::int64_t width, std::int64_t max_rows,
                std::int64_t threads, std::complex<double>* rows, TextChunk* chunk, const StopCheck& should_stop) {
    return parse_rows(data, size, at_end, width, max_rows, threads, rows, chunk, should_stop);
}

namespace {

// Returns false only when should_stop ended the run. A bad line still returns true and shows up in
// chunk->error, so callers must look at both.
template <typename Number>
bool parse_rows(const char* data, std::size_t size, bool at_end, std::int64_t width, std::int64_t max_rows,
                std::int64_t threads, Number* rows, TextChunk* chunk, const StopCheck& should_stop) {
    *chunk = TextChunk();
    std::vector<Piece> pieces = cut_pieces(data, complete_lines_end(data, size, at_end), threads);
    if (!count_pieces(pieces, threads, should_stop)) return false;
    // The pieces that fit in max_rows, the last one cut after the row that fills it.
    std::vector<std::int64_t> first_row, first_line;
    // With pieces of 3, 5 and 4 rows and max_rows = 7, the first is kept whole, the second is cut
    // after its 4th row and the third is dropped; first_row becomes 0, 3.
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        Piece& piece = pieces[k];
        if (chunk->rows + piece.rows > max_rows) {
            std::int64_t wanted = max_rows - chunk->rows;
            // The piece is counted afresh, since its old totals include lines beyond the cut.
            piece.lines = piece.rows = 0;
            piece.end = for_each_line(piece.begin, piece.end, [&](const char* line, const char* content, const char*) {
                // Tested before the line is counted, so lines after the filling row, blank ones
                // included, stay unconsumed. If no row is wanted at all, the piece ends up empty.
                if (wanted == 0) return false;
                ++piece.lines;
                if (text::count_fields(line, content) > 0) {
                    ++piece.rows;
                    --wanted;
                }
                return true;
            });
            // Shrinking the vector also ends the loop, and the reference to piece stays valid.
            pieces.resize(k + 1);
        }
        first_row.push_back(chunk->rows);
        first_line.push_back(chunk->lines);
        chunk->rows += piece.rows;
        chunk->lines += piece.lines;
        chunk->consumed = piece.end - data;
    }

    std::mutex mutex;
    TextError& first = chunk->error;  // the bad line with the lowest number wins
    auto report = [&](std::int64_t number, const char* line, const char* eol, TextError error) {
        std::lock_guard<std::mutex> lock(mutex);
        // A negative line means no error is held yet. Pieces finish in any order, so a later
        // report with a lower number has to replace an earlier one.
        if (first.line >= 0 && first.line < number) return;
        error.line = number;
        error.line_begin = line - data;
        error.line_end = eol - data;
        first = error;
    };
    // An error ends only its own piece. The others go on, since one of them may hold a bad line
    // with a lower number, and so the reported error does not depend on the thread count.
    return run_rows(
        static_cast<std::int64_t>(pieces.size()), threads, [] { return 0; },
        [&](int, std::int64_t index, const Interrupt&) {
            const Piece& piece = pieces[static_cast<std::size_t>(index)];
            std::int64_t row = first_row[static_cast<std::size_t>(index)];
            std::int64_t number = first_line[static_cast<std::size_t>(index)];
            for_each_line(piece.begin, piece.end, [&](const char* line, const char* content, const char* eol) {
                const std::int64_t fields = text::count_fields(line, content);
                // Blank lines advance the number too, which keeps it in step with the text. It is
                // already one ahead of the current line, hence number - 1 in the reports.
                ++number;
                if (fields == 0) return true;
                // Must come before the padding: width - fields would be negative and the row would
                // overrun its slots.
                if (fields > width) {
                    TextError error;
                    error.too_wide = true;
                    report(number - 1, line, eol, error);
                    return false;
                }
                Number* out = rows + row++ * width;
                // Short rows are padded on the left. With width 4 and 2 fields, row 3 gets zeros
                // at 12 and 13 and its numbers at 14 and 15.
                std::fill(out, out + (width - fields), Number(0));
                out += width - fields;
                // The result is passed on to for_each_line, so a bad field also ends the piece,
                // leaving its later rows unwritten.
                return text::for_each_field(line, content, [&](const char* begin, const char* end) {
                    const text::FieldStatus status = parse_number(begin, end, out++);
                    if (status == text::FieldStatus::number) return true;
                    TextError error;
                    error.status = status;
                    error.field_begin = begin - data;
                    error.field_end = end - data;
                    report(number - 1, line, eol, error);
                    return false;
                });
            });
        },
        should_stop);
}

}  // namespace

bool format_csv(const std::complex<double>* roots, const double* radii, std::int64_t rows, std::int64_t columns,
                std::int64_t threads, std::string* out, const StopCheck& should_stop) {
    // Workers fill separate strings, so the order in which rows finish cannot affect the output.
    std::vector<std::string> lines(static_cast<std::size_t>(rows));
    const bool completed = run_rows(
        rows, threads, [] { return 0; },
        [&](int, std::int64_t row, const Interrupt&) {
            std::string& line = lines[static_cast<std::size_t>(row)];
            // Only an estimate to save reallocations: 3 columns with radii reserve 3 * 72 + 1 =
            // 217 bytes, and a longer line simply grows.
            line.reserve(static_cast<std::size_t>(columns) * (radii != nullptr ? 72 : 48) + 1);
            for (std::int64_t k = 0; k < columns; ++k) {
                if (k > 0) line += ',';
                const std::complex<double> root = roots[row * columns + k];
                text::append_complex(line, root.real(), root.imag());
                if (radii != nullptr) {
                    line += ',';
                    text::append_double(line, radii[row * columns + k], true);
                }
            }
            line += '\n';
        },
        should_stop);
    // A stopped run leaves *out as it was.
    if (!completed) return false;
    // Summing the sizes first lets the joined text be allocated once.
    std::size_t total = 0;
    for (const std::string& line : lines) total += line.size();
    out->clear();
    out->reserve(total);
    for (const std::string& line : lines) *out += line;
    return true;
}

}  // namespace batch
