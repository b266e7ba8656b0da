// The text parser on arbitrary bytes, at one and several threads: the first pass and the second agree on
// what the block holds, every parsed coefficient is finite, and a reported bad line lies inside the block.
// The complex grammar holds the real one: on text that the first pass finds real, a parse into complex rows
// gives the real parse's values with imaginary parts +0, and the same first bad line.
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "text_rows.hpp"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const char* data = reinterpret_cast<const char*>(bytes);
    for (const bool at_end : {false, true}) {
        const batch::TextScan scan = batch::scan_text(data, size, at_end, 1);
        check(scan.consumed >= 0 && static_cast<std::size_t>(scan.consumed) <= size);
        check(batch::scan_text(data, size, at_end, 3).rows == scan.rows);
        if (scan.rows == 0) continue;
        for (const std::int64_t threads : {1, 3}) {
            // Room for one row more than the scan found, so that the parse is not cut before trailing blank lines.
            std::vector<double> rows(static_cast<std::size_t>((scan.rows + 1) * scan.width));
            batch::TextChunk chunk;
            check(batch::parse_text(data, size, at_end, scan.width, scan.rows + 1, threads, rows.data(), &chunk,
                                    [] { return false; }));
            std::vector<std::complex<double>> complex_rows(static_cast<std::size_t>((scan.rows + 1) * scan.width));
            batch::TextChunk complex_chunk;
            check(batch::parse_text(data, size, at_end, scan.width, scan.rows + 1, threads, complex_rows.data(),
                                    &complex_chunk, [] { return false; }));
            complex_rows.resize(static_cast<std::size_t>(complex_chunk.rows * scan.width));
            if (!scan.complex) {
                check(complex_chunk.error.line == chunk.error.line && complex_chunk.rows == chunk.rows);
                check(complex_chunk.error.status == chunk.error.status);
                for (std::size_t i = 0; chunk.error.line < 0 && i < complex_rows.size(); ++i) {
                    const double real = complex_rows[i].real(), imag = complex_rows[i].imag();
                    check(std::memcmp(&real, &rows[i], sizeof real) == 0 && imag == 0 && !std::signbit(imag));
                }
            }
            rows.resize(static_cast<std::size_t>(chunk.rows * scan.width));
            if (complex_chunk.error.line >= 0) {
                check(complex_chunk.error.line < scan.lines && complex_chunk.error.line_end <= scan.consumed);
            } else {
                check(complex_chunk.rows == scan.rows && complex_chunk.consumed == scan.consumed);
                for (const std::complex<double> value : complex_rows) {
                    check(std::isfinite(value.real()) && std::isfinite(value.imag()));
                }
            }
            if (chunk.error.line >= 0) {
                check(chunk.error.line < scan.lines && chunk.error.line_end <= scan.consumed);
                continue;
            }
            check(chunk.rows == scan.rows && chunk.lines == scan.lines && chunk.consumed == scan.consumed);
            for (const double value : rows) check(std::isfinite(value));
        }
    }
    return 0;
}
