// The transforms' inner loops over one prime, written once for a lane type: included by
// ntt_transform.cpp into a namespace per instruction set, after that namespace has defined vec,
// lanes, the NTT_INLINE and NTT_ENTRY attributes, the lane operations and the tail functions
// (the levels whose halves are shorter than a vector).
//
// A value is a whole number held exactly in a double, its residue modulo the prime p < 2^49.
// mulmod(a, b) makes a·b exactly as h + l (h the rounded product, l its error by FMA), takes off
// q·p for q the nearest whole number to h/p, and leaves a value of at most 0.875·p in size where
// |a|·|b| ≤ p·2^50: the quotient is then below 2^50 and its estimate within 0.375 of it. Every
// twiddle is kept within p/2, so that inputs up to 4·p may be multiplied by one. reduce(x) leaves
// at most p/2 and a little. Forward, values stay below 2.25·p between pairs of levels: the first
// of a pair reduces the values it adds to (to p/2), the second adds to them as they are (below
// 1.375·p); the values that go only into products, sums and differences below 4·p, are not
// reduced. Inverse, below p: the first of a pair adds (below 2·p), the second reduces the sum
// and multiplies the difference (below 4·p).

// No include guard: this file is meant to be read once for each instruction set.

NTT_INLINE vec mulmod(vec a, vec b, vec p, vec pinv)
{
    const vec h = mul(a, b);
    const vec l = fms(a, b, h);
    const vec q = round_near(mul(h, pinv));
    return add(fnma(q, p, h), l);
}

NTT_INLINE vec reduce(vec x, vec p, vec pinv)
{
    return fnma(round_near(mul(x, pinv)), p, x);
}

// Forward levels: the block x[0, s) of index k splits into x[0, s/2) and x[s/2, s) by
// (a, b) → (a + r[k]·b, a − r[k]·b); its halves are the blocks 2k and 2k + 1 of the next level.
// Both operands of a product are split alike, so that the order the values end in is no matter.
NTT_INLINE void forward2(double* x, std::size_t s, std::size_t k, std::size_t j0, std::size_t j1,
                         const double* r, vec p, vec pinv)
{
    const std::size_t h = s / 2;
    const vec w = set1(r[k]);
    for (std::size_t j = j0; j < j1; j += lanes) {
        const vec a = reduce(load(x + j), p, pinv);
        const vec b = mulmod(load(x + j + h), w, p, pinv);
        store(x + j, add(a, b));
        store(x + j + h, sub(a, b));
    }
}

// Two levels at once on the block x[0, s) of index k, j over [j0, j1) of its first quarter: one
// pass over memory where the two levels would take two.
NTT_INLINE void forward4(double* x, std::size_t s, std::size_t k, std::size_t j0, std::size_t j1,
                         const double* r, vec p, vec pinv)
{
    const std::size_t q = s / 4;
    const vec w1 = set1(r[k]);
    const vec w2 = set1(r[2 * k]);
    const vec w3 = set1(r[2 * k + 1]);
    for (std::size_t j = j0; j < j1; j += lanes) {
        const vec a0 = reduce(load(x + j), p, pinv);
        const vec a1 = load(x + j + q); // goes only into products, below 2.25·p + 0.875·p
        const vec t2 = mulmod(load(x + j + 2 * q), w1, p, pinv);
        const vec t3 = mulmod(load(x + j + 3 * q), w1, p, pinv);
        const vec b0 = add(a0, t2);
        const vec b2 = sub(a0, t2);
        const vec u = mulmod(add(a1, t3), w2, p, pinv);
        const vec v = mulmod(sub(a1, t3), w3, p, pinv);
        store(x + j, add(b0, u));
        store(x + j + q, sub(b0, u));
        store(x + j + 2 * q, add(b2, v));
        store(x + j + 3 * q, sub(b2, v));
    }
}

// Inverse levels, each undoing the forward one up to a factor of 2:
// (u, v) → (u + v, (u − v) / r[k]), with rinv[k] = 1 / r[k].
NTT_INLINE void inverse2(double* x, std::size_t s, std::size_t k, std::size_t j0, std::size_t j1,
                         const double* rinv, vec p, vec pinv)
{
    const std::size_t h = s / 2;
    const vec w = set1(rinv[k]);
    for (std::size_t j = j0; j < j1; j += lanes) {
        const vec u = load(x + j);
        const vec v = load(x + j + h);
        store(x + j, reduce(add(u, v), p, pinv));
        store(x + j + h, mulmod(sub(u, v), w, p, pinv));
    }
}

NTT_INLINE void inverse4(double* x, std::size_t s, std::size_t k, std::size_t j0, std::size_t j1,
                         const double* rinv, vec p, vec pinv)
{
    const std::size_t q = s / 4;
    const vec w1 = set1(rinv[k]);
    const vec w2 = set1(rinv[2 * k]);
    const vec w3 = set1(rinv[2 * k + 1]);
    for (std::size_t j = j0; j < j1; j += lanes) {
        const vec u0 = load(x + j);
        const vec u1 = load(x + j + q);
        const vec u2 = load(x + j + 2 * q);
        const vec u3 = load(x + j + 3 * q);
        const vec b0 = add(u0, u1);
        const vec b1 = mulmod(sub(u0, u1), w2, p, pinv);
        const vec b2 = add(u2, u3);
        const vec b3 = mulmod(sub(u2, u3), w3, p, pinv);
        store(x + j, reduce(add(b0, b2), p, pinv));
        store(x + j + 2 * q, mulmod(sub(b0, b2), w1, p, pinv));
        store(x + j + q, reduce(add(b1, b3), p, pinv));
        store(x + j + 3 * q, mulmod(sub(b1, b3), w1, p, pinv));
    }
}

// The levels of a block that fit in cache, from its size down to the tail's.
NTT_INLINE void forward_in_cache(double* x, std::size_t m, std::size_t k, const double* r, vec p,
                                 vec pinv)
{
    std::size_t s = m;
    for (; s / 4 >= lanes && s / 4 >= tail_size; s /= 4)
        for (std::size_t t = 0; t < m / s; ++t)
            forward4(x + t * s, s, k * (m / s) + t, 0, s / 4, r, p, pinv);
    if (s / 2 >= lanes && s / 2 >= tail_size) {
        for (std::size_t t = 0; t < m / s; ++t)
            forward2(x + t * s, s, k * (m / s) + t, 0, s / 2, r, p, pinv);
        s /= 2;
    }
    forward_tail(x, m, k * (m / s), r, p, pinv);
}

NTT_INLINE void inverse_in_cache(double* x, std::size_t m, std::size_t k, const double* rinv, vec p,
                                 vec pinv)
{
    // The levels above the tail, counted as forward_in_cache takes them.
    std::size_t s = m;
    std::size_t fours = 0;
    for (; s / 4 >= lanes && s / 4 >= tail_size; s /= 4)
        ++fours;
    const bool two = s / 2 >= lanes && s / 2 >= tail_size;
    if (two)
        s /= 2;
    inverse_tail(x, m, k * (m / s), rinv, p, pinv);
    if (two) {
        s *= 2;
        for (std::size_t t = 0; t < m / s; ++t)
            inverse2(x + t * s, s, k * (m / s) + t, 0, s / 2, rinv, p, pinv);
    }
    for (; fours > 0; --fours) {
        s *= 4;
        for (std::size_t t = 0; t < m / s; ++t)
            inverse4(x + t * s, s, k * (m / s) + t, 0, s / 4, rinv, p, pinv);
    }
}

// Blocks of at most this many values are transformed level after level; longer ones a pair of
// levels over the whole block and then each quarter, so that the levels below run in cache.
inline constexpr std::size_t cache_block = std::size_t{1} << 12;

NTT_ENTRY void forward_block_in(double* x, std::size_t m, std::size_t k, const double* r, vec p,
                                vec pinv)
{
    if (m <= cache_block) {
        forward_in_cache(x, m, k, r, p, pinv);
        return;
    }
    forward4(x, m, k, 0, m / 4, r, p, pinv);
    for (std::size_t t = 0; t < 4; ++t)
        forward_block_in(x + t * (m / 4), m / 4, 4 * k + t, r, p, pinv);
}

NTT_ENTRY void inverse_block_in(double* x, std::size_t m, std::size_t k, const double* rinv, vec p,
                                vec pinv)
{
    if (m <= cache_block) {
        inverse_in_cache(x, m, k, rinv, p, pinv);
        return;
    }
    for (std::size_t t = 0; t < 4; ++t)
        inverse_block_in(x + t * (m / 4), m / 4, 4 * k + t, rinv, p, pinv);
    inverse4(x, m, k, 0, m / 4, rinv, p, pinv);
}

// The entry points, one set for each instruction set (ntt_transform.h says what each does).

NTT_ENTRY void forward_block(double* x, std::size_t m, std::size_t k, const double* r,
                             const ntt_prime& prime)
{
    forward_block_in(x, m, k, r, set1(prime.p), set1(prime.pinv));
}

NTT_ENTRY void inverse_block(double* x, std::size_t m, std::size_t k, const double* rinv,
                             const ntt_prime& prime)
{
    inverse_block_in(x, m, k, rinv, set1(prime.p), set1(prime.pinv));
}

NTT_ENTRY void forward_pass(double* x, std::size_t s, std::size_t k, std::size_t j0, std::size_t j1,
                            const double* r, const ntt_prime& prime)
{
    forward4(x, s, k, j0, j1, r, set1(prime.p), set1(prime.pinv));
}

// The first two levels of a transform of length m (the block of index 0, whose twiddles are 1, 1
// and r[1]), j over [j0, j1) of its first quarter, from values of at most p/2 and a little in
// x[0, filled) and zeros after them, which are not read: a factor's pieces fill less than half.
NTT_ENTRY void forward_first(double* x, std::size_t m, std::size_t filled, std::size_t j0,
                             std::size_t j1, const double* r, const ntt_prime& prime)
{
    const vec p = set1(prime.p);
    const vec pinv = set1(prime.pinv);
    const vec w = set1(r[1]);
    const vec zero = set1(0);
    const std::size_t q = m / 4;
    for (std::size_t j = j0; j < j1; j += lanes) {
        const vec a0 = j < filled ? load(x + j) : zero;
        const vec a1 = j + q < filled ? load(x + j + q) : zero;
        const vec a2 = j + 2 * q < filled ? load(x + j + 2 * q) : zero;
        const vec a3 = j + 3 * q < filled ? load(x + j + 3 * q) : zero;
        const vec b0 = add(a0, a2);
        const vec b2 = sub(a0, a2);
        const vec u = add(a1, a3);
        const vec v = mulmod(sub(a1, a3), w, p, pinv);
        store(x + j, add(b0, u));
        store(x + j + q, sub(b0, u));
        store(x + j + 2 * q, add(b2, v));
        store(x + j + 3 * q, sub(b2, v));
    }
}

NTT_ENTRY void inverse_pass(double* x, std::size_t s, std::size_t k, std::size_t j0, std::size_t j1,
                            const double* rinv, const ntt_prime& prime)
{
    inverse4(x, s, k, j0, j1, rinv, set1(prime.p), set1(prime.pinv));
}

// x of 3·m values, j over [j0, j1) of m: the three blocks f mod (x^m − c) for c = 1, ω, ω², the
// last two twisted by z^j and z^(2j) (z^m = ω), so that each is cyclic of length m. Inputs at most
// p/2 in x[0, filled), zeros after them, which are not read; outputs reduced, for forward_first.
// z^j is z_high[j / twist_step] · z_low[j % twist_step].
NTT_ENTRY void forward_three(double* x, std::size_t m, std::size_t filled, std::size_t j0,
                             std::size_t j1, const double* z_high, const double* z_low,
                             double omega, const ntt_prime& prime)
{
    const vec p = set1(prime.p);
    const vec pinv = set1(prime.pinv);
    const vec w = set1(omega);
    const vec zero = set1(0);
    for (std::size_t j = j0; j < j1; j += lanes) {
        const vec x0 = j < filled ? load(x + j) : zero;
        const vec x1 = j + m < filled ? load(x + j + m) : zero;
        const vec x2 = j + 2 * m < filled ? load(x + j + 2 * m) : zero;
        const vec t = mulmod(sub(x1, x2), w, p, pinv);
        const vec z = mulmod(set1(z_high[j / twist_step]), load(z_low + j % twist_step), p, pinv);
        store(x + j, reduce(add(add(x0, x1), x2), p, pinv));
        store(x + j + m, reduce(mulmod(add(sub(x0, x2), t), z, p, pinv), p, pinv));
        store(x + j + 2 * m,
              reduce(mulmod(sub(sub(x0, x1), t), mulmod(z, z, p, pinv), p, pinv), p, pinv));
    }
}

// The inverse of forward_three up to a factor of 3, z here 1/z of the forward step.
NTT_ENTRY void inverse_three(double* x, std::size_t m, std::size_t j0, std::size_t j1,
                             const double* z_high, const double* z_low, double omega,
                             const ntt_prime& prime)
{
    const vec p = set1(prime.p);
    const vec pinv = set1(prime.pinv);
    const vec w = set1(omega);
    for (std::size_t j = j0; j < j1; j += lanes) {
        const vec z = mulmod(set1(z_high[j / twist_step]), load(z_low + j % twist_step), p, pinv);
        const vec y0 = load(x + j);
        const vec y1 = mulmod(load(x + j + m), z, p, pinv);
        const vec y2 = mulmod(load(x + j + 2 * m), mulmod(z, z, p, pinv), p, pinv);
        const vec t = mulmod(sub(y1, y2), w, p, pinv);
        store(x + j, reduce(add(add(y0, y1), y2), p, pinv));
        store(x + j + m, reduce(sub(sub(y0, y1), t), p, pinv));
        store(x + j + 2 * m, reduce(add(sub(y0, y2), t), p, pinv));
    }
}

// out[j] = a[j] · b[j] · scale for j in [j0, j1); out may be a or b.
NTT_ENTRY void pointwise(double* out, const double* a, const double* b, std::size_t j0,
                         std::size_t j1, double scale, const ntt_prime& prime)
{
    const vec p = set1(prime.p);
    const vec pinv = set1(prime.pinv);
    const vec c = set1(scale);
    for (std::size_t j = j0; j < j1; j += lanes) {
        const vec ab = mulmod(reduce(load(a + j), p, pinv), load(b + j), p, pinv);
        store(out + j, mulmod(ab, c, p, pinv));
    }
}

// r[h + j] = r[j] · c for j in [j0, j1) of [0, h): the next level of a table of twiddles, kept
// within p/2.
NTT_ENTRY void table_level(double* r, std::size_t h, std::size_t j0, std::size_t j1, double c,
                           const ntt_prime& prime)
{
    const vec p = set1(prime.p);
    const vec pinv = set1(prime.pinv);
    const vec w = set1(c);
    std::size_t j = j0;
    for (; j + lanes <= j1; j += lanes)
        store(r + h + j, reduce(mulmod(load(r + j), w, p, pinv), p, pinv));
    for (; j < j1; ++j) {
        double one[lanes] = {};
        one[0] = r[j];
        double made[lanes];
        store(made, reduce(mulmod(load(one), w, p, pinv), p, pinv));
        r[h + j] = made[0];
    }
}

// out[i][k] = piece k of x modulo primes[i], within p/2, for k in [k0, k1) (a multiple of lanes
// apart) and each of count primes; piece k is bits [k·bits, (k + 1)·bits) of x's size limbs.
// A piece is split into halves of 32 bits, hi·2^32 + lo: hi·2^32 is a double exactly, below 2^64,
// and reduce() takes it to p/2 exactly too (the remainder is a whole number below 2^53).
NTT_ENTRY void to_residues(double* const* out, const ntt_prime* primes, std::size_t count,
                           const std::uint64_t* x, std::size_t size, std::size_t k0, std::size_t k1,
                           unsigned bits)
{
    for (std::size_t k = k0; k < k1; k += lanes) {
        vec high, low;
        piece_halves(x, size, k, bits, high, low);
        for (std::size_t n = 0; n < count; ++n) {
            const vec p = set1(primes[n].p);
            const vec pinv = set1(primes[n].pinv);
            const vec r = add(reduce(mul(high, set1(4294967296.0)), p, pinv), low);
            store(out[n] + k, reduce(r, p, pinv));
        }
    }
}

// The residues of a product's pieces, below each prime in size, turned in place into the
// digits of Garner's form, as 64-bit whole numbers where the doubles were: the piece is
// a0 + p0·a1 + p0·p1·a2, each a in [0, its prime). c01 = 1/p0 mod p1, c012 = 1/(p0·p1) mod p2
// and p0 mod p2, all within half their prime.
NTT_ENTRY void to_garner(double* a0, double* a1, double* a2, std::size_t j0, std::size_t j1,
                         const ntt_prime* primes, double c01, double c012, double p0_mod_p2)
{
    const vec p0 = set1(primes[0].p), p0inv = set1(primes[0].pinv);
    const vec p1 = set1(primes[1].p), p1inv = set1(primes[1].pinv);
    const vec p2 = set1(primes[2].p), p2inv = set1(primes[2].pinv);
    for (std::size_t j = j0; j < j1; j += lanes) {
        const vec r0 = nonnegative(reduce(load(a0 + j), p0, p0inv), p0);
        const vec v1 =
            nonnegative(reduce(mulmod(sub(load(a1 + j), r0), set1(c01), p1, p1inv), p1, p1inv), p1);
        const vec w = add(mulmod(v1, set1(p0_mod_p2), p2, p2inv), r0);
        const vec v2 =
            nonnegative(reduce(mulmod(sub(load(a2 + j), w), set1(c012), p2, p2inv), p2, p2inv), p2);
        store_words(a0 + j, r0);
        store_words(a1 + j, v1);
        store_words(a2 + j, v2);
    }
}
