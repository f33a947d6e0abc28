// The decimal text of a whole number, made a stretch at a time.
#include "logic/numbers/number_digits.h"

#include "logic/numbers/decimal_conversion.h"
#include "logic/threads/parallel.h"

#include <mpfr.h>

#include <algorithm>
#include <bit>
#include <exception>
#include <stdexcept>
#include <thread>
#include <utility>

namespace {

constexpr double bits_per_digit = 3.321928094887362; // log2(10)
constexpr double bits_per_five = 2.321928094887362;  // log2(5)

// A head this long is made from the leading bits of its part, at a cost that grows with it;
// a stretch further down takes a new part, a division of the whole.
constexpr std::size_t most_head_digits = 16'384;

// Parts beside the magnitude itself: a middle one may be half as long as the value.
constexpr std::size_t most_parts = 4;

// A power of five this close to the last one is made from it, by a short multiplication or
// exact division, instead of anew.
constexpr std::size_t nearby_power_distance = 4096;

// Remainders by a modulus this many times shorter are folded (see fold_remainder), and those of
// numbers this long also a piece per core. Measured: folding beats GMP's division from a ratio
// of about 30 up.
constexpr std::size_t fold_ratio = 64;
constexpr std::size_t split_remainder_limbs = 16'384;

// A stretch cut from a part this long, or shorter, comes in a few milliseconds at most: from the
// middle of 262,144 digits in 2.5 ms, from the end in 0.12 ms, on one core of an 8-core virtual
// machine. The digits in view of the longest result a press makes on the window's thread
// (twice 131,072 digits) are made there too.
constexpr std::size_t quick_part_digits = std::size_t{1} << 18;

// Guard bits for the approximate quotient, tried in turn before the exact division.
constexpr std::size_t first_guard_bits = 64;
constexpr std::size_t last_guard_bits = 16'384;

// MPFR keeps its exponent range per thread: widened for powers of five of any size, and put
// back afterwards.
class wide_exponents {
public:
    wide_exponents() : emin_(mpfr_get_emin()), emax_(mpfr_get_emax())
    {
        mpfr_set_emin(mpfr_get_emin_min());
        mpfr_set_emax(mpfr_get_emax_max());
    }
    ~wide_exponents()
    {
        mpfr_set_emin(emin_);
        mpfr_set_emax(emax_);
    }
    wide_exponents(const wide_exponents&) = delete;
    wide_exponents& operator=(const wide_exponents&) = delete;

private:
    mpfr_exp_t emin_;
    mpfr_exp_t emax_;
};

// An MPFR number, cleared however the function ends.
class real {
public:
    explicit real(std::size_t precision) { mpfr_init2(x_, static_cast<mpfr_prec_t>(precision)); }
    ~real() { mpfr_clear(x_); }
    real(const real&) = delete;
    real& operator=(const real&) = delete;
    operator mpfr_ptr() { return x_; }

private:
    mpfr_t x_;
};

// Limbs first to first + count of x, read in place as a number of their own.
mpz_srcptr limbs(mpz_t view, mpz_srcptr x, std::size_t first, std::size_t count)
{
    return mpz_roinit_n(view, mpz_limbs_read(x) + first, static_cast<mp_size_t>(count));
}

mpz_srcptr magnitude(mpz_t view, const mpz_class& x)
{
    return limbs(view, x.get_mpz_t(), 0, mpz_size(x.get_mpz_t()));
}

// x mod m for x >= 0 much longer than m, by folding: with x = upper·2^(64h) + lower and
// w = 2^(64h) mod m, upper·w + lower is congruent to x and about half as long. Halving down to a
// few times m's length costs about one multiplication of x by a number of m's length, which
// GMP does two to three times faster than its own division by m would take. The halves are
// powers of two, so that each weight is the square of the next.
mpz_class fold_remainder(mpz_srcptr x, const mpz_class& m)
{
    const std::size_t m_size = mpz_size(m.get_mpz_t());
    const std::size_t shortest_half = std::bit_ceil(2 * m_size);
    mpz_class r;
    if (mpz_size(x) <= 2 * shortest_half) {
        mpz_tdiv_r(r.get_mpz_t(), x, m.get_mpz_t());
        return r;
    }
    const std::size_t longest_half = std::bit_floor(mpz_size(x));
    std::vector<mpz_class> weights(1); // for the halves from the shortest up
    mpz_powm_ui(weights[0].get_mpz_t(), mpz_class(2).get_mpz_t(), shortest_half * GMP_NUMB_BITS,
                m.get_mpz_t());
    for (std::size_t half = 2 * shortest_half; half <= longest_half; half *= 2) {
        mpz_class square = weights.back() * weights.back();
        mpz_tdiv_r(square.get_mpz_t(), square.get_mpz_t(), m.get_mpz_t());
        weights.push_back(std::move(square));
    }

    mpz_class folded;
    mpz_srcptr current = x;
    std::size_t level = weights.size();
    for (std::size_t half = longest_half; half >= shortest_half; half /= 2) {
        --level;
        while (mpz_size(current) > half + m_size + 1) {
            mpz_t upper, lower;
            const std::size_t size = mpz_size(current);
            mpz_class next;
            mpz_mul(next.get_mpz_t(), limbs(upper, current, half, size - half),
                    weights[level].get_mpz_t());
            mpz_add(next.get_mpz_t(), next.get_mpz_t(), limbs(lower, current, 0, half));
            folded.swap(next);
            current = folded.get_mpz_t();
        }
    }
    mpz_tdiv_r(r.get_mpz_t(), current, m.get_mpz_t());
    return r;
}

// x mod m for x >= 0 and m > 0: folded when m is short beside x, then also cut into pieces of
// limbs (one per core), x = sum of piece_i·2^(b_i), each piece reduced at once and the sum of
// (piece_i mod m)·(2^(b_i) mod m) reduced once more. Beside a longer m, GMP's division.
mpz_class remainder(mpz_srcptr x, const mpz_class& m, std::size_t pieces)
{
    const std::size_t size = mpz_size(x);
    const std::size_t m_size = mpz_size(m.get_mpz_t());
    if (size < fold_ratio * m_size) {
        mpz_class r;
        mpz_tdiv_r(r.get_mpz_t(), x, m.get_mpz_t());
        return r;
    }
    if (pieces < 2 || size < split_remainder_limbs || size < fold_ratio * pieces * m_size)
        return fold_remainder(x, m);

    const std::size_t piece = (size + pieces - 1) / pieces;
    std::vector<mpz_class> reduced(pieces);
    in_parallel(pieces, [&](std::size_t i) {
        const std::size_t first = std::min(size, i * piece);
        mpz_t view;
        reduced[i] = fold_remainder(limbs(view, x, first, std::min(piece, size - first)), m);
        if (first > 0) {
            mpz_class weight;
            mpz_powm_ui(weight.get_mpz_t(), mpz_class(2).get_mpz_t(), first * GMP_NUMB_BITS,
                        m.get_mpz_t());
            reduced[i] *= weight;
        }
    });
    mpz_class r;
    for (const mpz_class& term : reduced)
        r += term;
    mpz_tdiv_r(r.get_mpz_t(), r.get_mpz_t(), m.get_mpz_t());
    return r;
}

// x mod 10^k for x >= 0, as ((x >> k) mod 5^k)·2^k + (x mod 2^k): a division by 5^k, 30%
// shorter than 10^k. With k = 64j + s, x >> 64j is x's upper limbs read in place and
// (x >> k) mod 5^k = ((x >> 64j) mod (5^k·2^s)) >> s, so x is never copied.
template <class Powers>
mpz_class keep_digits(mpz_srcptr x, std::size_t k, const Powers& power_of_five)
{
    if (mpz_sizeinbase(x, 2) <= k) // x < 2^k <= 10^k
        return mpz_class(x);
    const std::size_t whole_limbs = k / GMP_NUMB_BITS;
    const std::size_t bits = k % GMP_NUMB_BITS;
    mpz_class modulus;
    mpz_mul_2exp(modulus.get_mpz_t(), power_of_five(k).get_mpz_t(), bits);
    mpz_t upper;
    mpz_class kept =
        remainder(limbs(upper, x, whole_limbs, mpz_size(x) - whole_limbs), modulus, core_count());
    kept >>= bits;
    kept <<= k;
    mpz_class below;
    mpz_tdiv_r_2exp(below.get_mpz_t(), x, k);
    kept += below;
    return kept;
}

// Bounds on floor(x / 10^e), for x > 0 and 10^e <= 2^(bits + 2), bits = x's: from x's leading
// bits and 5^e rounded down and up to the precision, which bound the quotient from both sides.
struct quotient_bounds {
    mpz_class at_least, at_most;
};

quotient_bounds bounds_of(mpz_srcptr x, std::size_t e, std::size_t bits, std::size_t precision)
{
    // x lies in [top, top + 1)·2^shift, 5^e in [five_down, five_up].
    const std::size_t shift = bits > precision ? bits - precision : 0;
    mpz_class top;
    mpz_tdiv_q_2exp(top.get_mpz_t(), x, shift);
    real five_down(precision), five_up(precision), ends(precision), low(precision), high(precision);
    if (mpfr_ui_pow_ui(five_down, 5, e, MPFR_RNDD) == 0)
        mpfr_set(five_up, five_down, MPFR_RNDN);
    else {
        mpfr_set(five_up, five_down, MPFR_RNDN);
        mpfr_nextabove(five_up);
    }
    mpfr_set_z(ends, top.get_mpz_t(), MPFR_RNDN); // exact: top < 2^precision
    mpfr_div(low, ends, five_up, MPFR_RNDD);
    if (shift > 0)
        mpfr_add_ui(ends, ends, 1, MPFR_RNDN); // exact: top + 1 <= 2^precision
    mpfr_div(high, ends, five_down, MPFR_RNDU);
    const long scale = static_cast<long>(shift) - static_cast<long>(e);
    mpfr_mul_2si(low, low, scale, MPFR_RNDD); // exact in the widened range
    mpfr_mul_2si(high, high, scale, MPFR_RNDU);
    quotient_bounds bounds;
    mpfr_get_z(bounds.at_least.get_mpz_t(), low, MPFR_RNDD);
    mpfr_get_z(bounds.at_most.get_mpz_t(), high, MPFR_RNDD);
    return bounds;
}

// The bits of floor(x / 10^e), two more to be safe.
std::size_t quotient_bits(std::size_t bits, std::size_t e)
{
    const double power_bits = static_cast<double>(e) * bits_per_digit;
    return (power_bits < static_cast<double>(bits) ? bits - static_cast<std::size_t>(power_bits)
                                                   : 0)
           + 2;
}

// Whether 10^e > 2^bits > x, beyond rounding.
bool beyond(std::size_t bits, std::size_t e)
{
    return static_cast<double>(e) * bits_per_digit >= static_cast<double>(bits) + 2;
}

// Whether 5^e is no longer than the precision: an exact division costs no more than the bounds.
bool short_power(std::size_t e, std::size_t precision)
{
    return static_cast<double>(e) * bits_per_five <= static_cast<double>(precision);
}

// floor(x / 10^e) for x >= 0. Cheap when the quotient is short, however long x is, from its
// bounds; only when they straddle a whole number (x within a hair of a multiple of 10^e, as 10^k
// and 10^k - 1 are) more guard bits, then the exact division.
template <class Powers>
mpz_class drop_digits(mpz_srcptr x, std::size_t e, const Powers& power_of_five)
{
    if (e == 0 || mpz_sgn(x) == 0)
        return mpz_class(x);
    const std::size_t bits = mpz_sizeinbase(x, 2);
    if (beyond(bits, e))
        return 0;
    const std::size_t quotient_length = quotient_bits(bits, e);
    const wide_exponents range;
    for (std::size_t guard = first_guard_bits; guard <= last_guard_bits; guard *= 16) {
        const std::size_t precision = quotient_length + guard;
        if (short_power(e, precision))
            break;
        quotient_bounds bounds = bounds_of(x, e, bits, precision);
        if (bounds.at_least == bounds.at_most)
            return std::move(bounds.at_least);
    }
    mpz_class quotient;
    mpz_tdiv_q_2exp(quotient.get_mpz_t(), x, e);
    mpz_tdiv_q(quotient.get_mpz_t(), quotient.get_mpz_t(), power_of_five(e).get_mpz_t());
    return quotient;
}

// Whether x >= 10^e, for x > 0. Only whether the quotient reaches 1 matters: bounds straddling
// another whole number (x = 9.99...·10^e) decide it at once, and for x within a hair of 10^e
// (the square of 10^k - 1 is) more guard bits would only delay the exact comparison,
// floor(x / 2^e) >= 5^e, which costs a power of five and no division.
template <class Powers>
bool at_least_ten_to(mpz_srcptr x, std::size_t e, const Powers& power_of_five)
{
    if (e == 0)
        return true;
    const std::size_t bits = mpz_sizeinbase(x, 2);
    if (beyond(bits, e))
        return false;
    const std::size_t precision = quotient_bits(bits, e) + first_guard_bits;
    if (!short_power(e, precision)) {
        const wide_exponents range;
        const quotient_bounds bounds = bounds_of(x, e, bits, precision);
        if (mpz_sgn(bounds.at_least.get_mpz_t()) > 0)
            return true;
        if (mpz_sgn(bounds.at_most.get_mpz_t()) == 0)
            return false;
    }
    mpz_class high;
    mpz_tdiv_q_2exp(high.get_mpz_t(), x, e);
    return mpz_cmp(high.get_mpz_t(), power_of_five(e).get_mpz_t()) >= 0;
}

} // namespace

mpz_class part_remainder(mpz_srcptr x, const mpz_class& m, std::size_t pieces)
{
    return remainder(x, m, pieces);
}

const mpz_class& number_digits::power_of_five(std::size_t exponent) const
{
    if (exponent == five_.exponent)
        return five_.value;
    const std::size_t distance =
        exponent > five_.exponent ? exponent - five_.exponent : five_.exponent - exponent;
    if (distance <= nearby_power_distance && distance < five_.exponent) {
        mpz_class step;
        mpz_ui_pow_ui(step.get_mpz_t(), 5, distance);
        if (exponent > five_.exponent)
            five_.value *= step;
        else
            mpz_divexact(five_.value.get_mpz_t(), five_.value.get_mpz_t(), step.get_mpz_t());
    } else {
        mpz_ui_pow_ui(five_.value.get_mpz_t(), 5, exponent);
    }
    five_.exponent = exponent;
    return five_.value;
}

number_digits::number_digits(mpz_class value) : number_(std::move(value))
{
    mpz_t view;
    mpz_srcptr x = magnitude(view, number_.value());
    const auto powers = [this](std::size_t e) -> const mpz_class& { return power_of_five(e); };
    if (mpz_sgn(x) == 0) {
        digit_count_ = 1;
    } else {
        // Exact or one too many, as GMP documents it: 10^(most - 1) <= x decides.
        const std::size_t most = mpz_sizeinbase(x, 10);
        digit_count_ = at_least_ten_to(x, most - 1, powers) ? most : most - 1;
    }
    size_ = digit_count_ + (mpz_sgn(number_.value().get_mpz_t()) < 0 ? 1 : 0);
    parts_.push_back(part{digit_count_, mpz_class(), std::string(), 0});
}

number_digits::number_digits(const number_digits& before, mpz_class value, unsigned digit)
    : number_(std::move(value)), digit_count_(before.digit_count_ + 1), size_(before.size_ + 1)
{
    // Every part's digits gain the same last digit: a part modulo 10^w becomes one modulo
    // 10^(w + 1), ten times it plus the digit, with the same leading digits. The long parts of
    // the middle are left to be cut again rather than multiplied here at every digit.
    const std::size_t longest_kept = mpz_size(number_.value().get_mpz_t()) / 16;
    const std::lock_guard hold(before.lock_);
    parts_.push_back(part{digit_count_, mpz_class(), before.parts_[0].head, 0});
    for (std::size_t i = 1; i < before.parts_.size(); ++i) {
        const part& p = before.parts_[i];
        if (mpz_size(p.remainder.get_mpz_t()) > longest_kept)
            continue;
        mpz_class remainder = p.remainder * 10;
        remainder += digit;
        parts_.push_back(part{p.width + 1, std::move(remainder), p.head, p.last_use});
    }
    uses_ = before.uses_;
}

number_digits::digit_range number_digits::range_of(std::size_t from, std::size_t count) const
{
    count = std::min(count, size_ - from);
    const bool sign = size_ > digit_count_ && from == 0 && count > 0;
    // Offsets in the digits alone, the sign left out.
    const std::size_t first = from - (size_ > digit_count_ && from > 0 ? 1 : 0);
    const std::size_t length = count - (sign ? 1 : 0);
    return {digit_count_ - first - length, length, sign};
}

std::string number_digits::stretch(std::size_t from, std::size_t count) const
{
    if (from > size_)
        throw std::out_of_range("number_digits::stretch: from is beyond the end");
    const digit_range range = range_of(from, count);
    const std::lock_guard hold(lock_);
    std::string text = range.count > 0 ? digits(range.low, range.count) : std::string();
    if (range.sign)
        text.insert(text.begin(), '-');
    return text;
}

bool number_digits::quick(std::size_t from, std::size_t count) const
{
    const digit_range range = range_of(std::min(from, size_), count);
    if (range.count == 0)
        return true;
    const std::size_t high = range.low + range.count;
    const std::lock_guard hold(lock_);
    bool made = false;
    const part& p = found_part(range.low, high, made);
    return made || p.width - range.low <= std::max(most_head_digits, 4 * range.count)
           || p.width <= quick_part_digits;
}

std::string number_digits::digits(std::size_t low, std::size_t count) const
{
    const std::size_t high = low + count;
    part& p = part_for(low, high);
    if (p.width - low > p.head.size()) {
        // A stretch more below, for the next one, and at least twice the last head, so that
        // stepping down a part makes heads of geometric lengths.
        const std::size_t limit = std::max(most_head_digits, 4 * count);
        std::size_t length = std::max(p.width - low + count, 2 * p.head.size());
        if (length > limit)
            length = std::max(limit, p.width - low);
        make_head(p, std::min(length, p.width));
    }
    p.last_use = ++uses_;
    return p.head.substr(p.width - high, count);
}

// The part whose head holds the stretch, or can be made to hold it cheaply: the shortest part
// reaching high, or a new part cut from it just above the stretch.
number_digits::part& number_digits::found_part(std::size_t low, std::size_t high, bool& made) const
{
    made = true;
    for (part& p : parts_)
        if (p.width >= high && p.width - low <= p.head.size())
            return p;
    made = false;
    std::size_t shortest = 0;
    for (std::size_t i = 1; i < parts_.size(); ++i)
        if (parts_[i].width >= high && parts_[i].width < parts_[shortest].width)
            shortest = i;
    return parts_[shortest];
}

// The part whose head holds the stretch, or can be made to hold it cheaply: the shortest part
// reaching high, or a new part cut from it just above the stretch.
number_digits::part& number_digits::part_for(std::size_t low, std::size_t high) const
{
    bool made = false;
    part& shortest = found_part(low, high, made);
    if (made)
        return shortest;
    const std::size_t count = high - low;
    const std::size_t limit = std::max(most_head_digits, 4 * count);
    if (shortest.width - low <= limit)
        return shortest;

    // Room above the stretch for scrolling back: a quarter of the way to it, or as much as the
    // widest part below when the stretches climb from one (each cut then twice as wide as the
    // last), between half a stretch and a quarter of the longest head. Near the end of a long
    // value every digit of the width costs a pass over the value; in the middle the division
    // costs the same anyway.
    std::size_t below = 0;
    for (const part& p : parts_)
        if (p.width < high)
            below = std::max(below, p.width);
    const std::size_t margin = std::clamp(std::max(high / 4, below), count / 2, limit / 4);
    const std::size_t width = std::min(shortest.width, (high + margin + GMP_NUMB_BITS - 1)
                                                           / GMP_NUMB_BITS * GMP_NUMB_BITS);
    const auto powers = [this](std::size_t e) -> const mpz_class& { return power_of_five(e); };
    mpz_t view;
    mpz_srcptr from =
        &shortest == &parts_[0] ? magnitude(view, number_.value()) : shortest.remainder.get_mpz_t();
    part cut{width, keep_digits(from, width, powers), std::string(), 0};
    if (parts_.size() > most_parts) {
        const auto oldest =
            std::min_element(parts_.begin() + 1, parts_.end(),
                             [](const part& a, const part& b) { return a.last_use < b.last_use; });
        parts_.erase(oldest);
    }
    parts_.push_back(std::move(cut));
    return parts_.back();
}

// The first length digits of the part, from its leading bits.
void number_digits::make_head(part& p, std::size_t length) const
{
    mpz_t view;
    mpz_srcptr x = &p == &parts_[0] ? magnitude(view, number_.value()) : p.remainder.get_mpz_t();
    const auto powers = [this](std::size_t e) -> const mpz_class& { return power_of_five(e); };
    const std::string leading = print_decimal(drop_digits(x, p.width - length, powers));
    p.head.assign(length - leading.size(), '0');
    p.head += leading;
}
