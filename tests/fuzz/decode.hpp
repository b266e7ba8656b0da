// Bytes to polynomials, for the fuzz targets. Every value starts with a tag byte, so the fuzzer reaches the
// hard values in one byte and any double in nine:
//   0..15    a special value: zeros of both signs, +-1, infinities, NaN, subnormals, the extremes of
//            double, 1e-300 and 1e300, 1e-3 and 0.5
//   16..47   a small integer, tag - 32: exact cancellations and repeated roots
//   48..55   the previous value again: ties
//   56..63   the previous value times 1 + 2^-(tag - 4): about one ulp apart (2^-52), or rounding back to a tie
//   64..79   (tag - 72) * 10^e with e the next byte as a signed number of decades, -300 to 300
//   80..255  the next 8 bytes as the raw bits of a double
// A polynomial is either its coefficients, highest power first, or (from_roots) a leading coefficient and a
// list of roots whose product is expanded in double: real roots, conjugate pairs, a root repeated (a tie)
// and a root beside the previous one (a cluster), each picked by a kind byte before it.
#pragma once

#include <cfloat>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace fuzz {

class Bytes {
public:
    Bytes(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool empty() const { return position_ >= size_; }
    uint8_t byte() { return empty() ? 0 : data_[position_++]; }

    // The next value by the tags above; `previous` feeds the ties. False when the bytes ran out.
    bool value(double previous, double* out) {
        if (empty()) return false;
        const uint8_t tag = byte();
        if (tag < 16) {
            *out = kSpecial[tag];
        } else if (tag < 48) {
            *out = static_cast<double>(tag) - 32.0;
        } else if (tag < 56) {
            *out = previous;
        } else if (tag < 64) {
            *out = previous * (1.0 + std::ldexp(1.0, -(tag - 4)));
        } else if (tag < 80) {
            if (empty()) return false;
            const int decades = static_cast<int8_t>(byte()) * 300 / 128;
            *out = (static_cast<double>(tag) - 72.0) * std::pow(10.0, decades);
        } else {
            if (position_ + 8 > size_) return false;
            std::memcpy(out, data_ + position_, sizeof *out);
            position_ += 8;
        }
        return true;
    }

private:
    static constexpr double kSpecial[16] = {
        0.0,
        -0.0,
        1.0,
        -1.0,
        std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::quiet_NaN(),
        std::numeric_limits<double>::denorm_min(),
        -std::numeric_limits<double>::denorm_min(),
        DBL_MIN,
        DBL_MAX,
        -DBL_MAX,
        1e-300,
        1e300,
        1e-3,
        0.5,
    };

    const uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
};

// Up to max_count coefficients, highest power first; with finite_only a NaN or an infinity becomes 0.
inline std::vector<double> coefficients(Bytes& bytes, std::size_t max_count, bool finite_only) {
    std::vector<double> out;
    double value = 0.0;
    while (out.size() < max_count && bytes.value(out.empty() ? 0.0 : out.back(), &value)) {
        out.push_back(finite_only && !std::isfinite(value) ? 0.0 : value);
    }
    return out;
}

// A leading coefficient times the product of (x - r) over up to max_degree roots, expanded in double. A factor
// that would make a coefficient overflow (or a root that is not finite) is left out, so every coefficient is
// finite and the degree is the number of roots kept.
inline std::vector<double> from_roots(Bytes& bytes, int max_degree) {
    double lead = 1.0;
    if (!bytes.value(1.0, &lead) || lead == 0.0 || !std::isfinite(lead)) lead = 1.0;
    std::vector<double> poly = {lead};
    std::complex<double> previous(1.0, 0.0);
    auto multiply = [&poly](const std::vector<double>& factor) {  // factor: monic, highest power first
        std::vector<double> product(poly.size() + factor.size() - 1, 0.0);
        for (std::size_t i = 0; i < poly.size(); ++i) {
            for (std::size_t j = 0; j < factor.size(); ++j) product[i + j] += poly[i] * factor[j];
        }
        for (double c : product) {
            if (!std::isfinite(c)) return;
        }
        poly = product;
    };
    while (!bytes.empty() && static_cast<int>(poly.size()) - 1 < max_degree) {
        const uint8_t kind = bytes.byte();
        std::complex<double> root = previous;
        double re = 0.0, im = 0.0;
        switch (kind % 4) {
            case 0:  // a real root
                if (!bytes.value(previous.real(), &re)) return poly;
                root = {re, 0.0};
                break;
            case 1:  // a conjugate pair
                if (!bytes.value(previous.real(), &re) || !bytes.value(previous.imag(), &im)) return poly;
                root = {re, im == 0.0 ? 1.0 : im};
                break;
            case 2:  // the previous root again
                break;
            default:  // beside the previous root: a cluster 2^-8 to 2^-47 wide, relative
                root = previous * (1.0 + std::ldexp(1.0, -(8 + (kind / 4) % 40)));
                break;
        }
        if (!std::isfinite(root.real()) || !std::isfinite(root.imag())) continue;
        if (root.imag() == 0.0 || static_cast<int>(poly.size()) + 1 > max_degree) {
            multiply({1.0, -root.real()});
            root.imag(0.0);
        } else {
            multiply({1.0, -2.0 * root.real(), std::norm(root)});
        }
        previous = root;
    }
    return poly;
}

}  // namespace fuzz
