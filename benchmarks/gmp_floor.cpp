// The work of "=" without the window: reads two decimal whole numbers from files, adds,
// multiplies or divides them (the quotient to the nearest double, as the calculator does) and
// prints the result. Prints its own time, from before the read to after the print, on stderr.
// Usage: gmp_floor add|multiply|divide FILE-A FILE-B
//
// The arithmetic alone: each step timed by itself on numbers already read, one "STEP MS" line
// each on stdout: read (mpz_set_str of A's text), add (A + B), multiply (A * B), again (A times
// that product, "=" pressed again on it) and print (mpz_get_str of the product).
// Usage: gmp_floor alone FILE-A FILE-B
#include <gmpxx.h>
#include <mpfr.h>

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string read_file(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The exact quotient rounded once to 53 bits; the operands here stay far inside a double's range.
double nearest_quotient(const mpz_class& a, const mpz_class& b)
{
    mpfr_set_emin(mpfr_get_emin_min());
    mpfr_set_emax(mpfr_get_emax_max());
    mpfr_t dividend, q;
    mpfr_init2(dividend, std::max<mpfr_prec_t>(mpz_sizeinbase(a.get_mpz_t(), 2), MPFR_PREC_MIN));
    mpfr_init2(q, DBL_MANT_DIG);
    mpfr_set_z(dividend, a.get_mpz_t(), MPFR_RNDN);
    mpfr_div_z(q, dividend, b.get_mpz_t(), MPFR_RNDN);
    const double result = mpfr_get_d(q, MPFR_RNDN);
    mpfr_clear(dividend);
    mpfr_clear(q);
    return result;
}

using steady = std::chrono::steady_clock;

double ms_since(steady::time_point start)
{
    return std::chrono::duration<double, std::milli>(steady::now() - start).count();
}

void print_step(const char* step, double ms)
{
    std::printf("%s %.6f\n", step, ms);
}

int alone(const char* file_a, const char* file_b)
{
    const std::string text_a = read_file(file_a);
    const mpz_class b(read_file(file_b), 10);
    mpz_class a;
    steady::time_point start = steady::now();
    const int read = mpz_set_str(a.get_mpz_t(), text_a.c_str(), 10);
    print_step("read", ms_since(start));
    if (read != 0) {
        std::fprintf(stderr, "gmp_floor: %s holds no decimal number\n", file_a);
        return 1;
    }

    mpz_class sum;
    start = steady::now();
    mpz_add(sum.get_mpz_t(), a.get_mpz_t(), b.get_mpz_t());
    print_step("add", ms_since(start));

    mpz_class product;
    start = steady::now();
    mpz_mul(product.get_mpz_t(), a.get_mpz_t(), b.get_mpz_t());
    print_step("multiply", ms_since(start));

    mpz_class again;
    start = steady::now();
    mpz_mul(again.get_mpz_t(), a.get_mpz_t(), product.get_mpz_t());
    print_step("again", ms_since(start));

    // The buffer is the caller's, as a program that keeps the text would have it.
    std::string text(mpz_sizeinbase(product.get_mpz_t(), 10) + 2, '\0');
    start = steady::now();
    mpz_get_str(text.data(), 10, product.get_mpz_t());
    print_step("print", ms_since(start));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string op = argc == 4 ? argv[1] : "";
    if (op == "alone")
        return alone(argv[2], argv[3]);
    if (op != "add" && op != "multiply" && op != "divide") {
        std::fprintf(stderr, "usage: gmp_floor add|multiply|divide|alone FILE-A FILE-B\n");
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    const mpz_class a(read_file(argv[2]), 10);
    const mpz_class b(read_file(argv[3]), 10);
    std::string result;
    if (op == "divide") {
        char buffer[32];
        const std::to_chars_result r =
            std::to_chars(buffer, buffer + sizeof buffer, nearest_quotient(a, b));
        result.assign(buffer, r.ptr);
    } else {
        const mpz_class value = op == "add" ? mpz_class(a + b) : mpz_class(a * b);
        result = value.get_str(10);
    }
    std::fwrite(result.data(), 1, result.size(), stdout);
    std::fflush(stdout);
    const auto end = std::chrono::steady_clock::now();
    std::fprintf(stderr, "%.3f\n", std::chrono::duration<double, std::milli>(end - start).count());
}
