// The logic at display lengths from a thousand to twenty million digits.
#include "fake_display.h"

#include "logic/handlers.h"
#include "logic/number_rule.h"
#include "logic/numbers/decimal_conversion.h"
#include "logic/numbers/number_digits.h"
#include "logic/numbers/number_memory.h"
#include "logic/numbers/product.h"
#include "logic/quotient.h"
#include "logic/result_form.h"
#include "logic/threads/parallel.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <malloc.h>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// GMP's memory as the program sets it up (freed_memory): long numbers on huge pages kept for
// reuse, and one heap of the C library for every thread, its freed blocks kept.
const bool program_memory = [] {
    mallopt(M_ARENA_MAX, 1);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    use_number_memory();
    return true;
}();

std::string digits(std::size_t count, unsigned seed)
{
    std::string text(count, '0');
    for (char& c : text) {
        seed = seed * 1103515245 + 12345;
        c = static_cast<char>('0' + (seed >> 16) % 10);
    }
    text[0] = '7';
    return text;
}

void read_digits(benchmark::State& state)
{
    const std::string text = digits(state.range(0), 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(read_whole_number(text));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(read_digits)->RangeMultiplier(10)->Range(1000, 1'000'000)->Unit(benchmark::kMillisecond);

void write_digits(benchmark::State& state)
{
    const mpz_class value(digits(state.range(0), 2), 10);
    for (auto _ : state)
        benchmark::DoNotOptimize(whole_form(value));
}
BENCHMARK(write_digits)->RangeMultiplier(10)->Range(1000, 1'000'000)->Unit(benchmark::kMillisecond);

// A press of "=" from display text to display text, as the user sees it.
void equal_press(benchmark::State& state, operation_name name)
{
    fake_display display;
    calculator_state calc{display};
    calc.first_num = mpz_class(digits(state.range(0), 3), 10);
    calc.operation = name;
    const std::string second = digits(state.range(0), 4);
    for (auto _ : state) {
        display.shown = second;
        button_equal(calc);
        benchmark::DoNotOptimize(display.shown.data());
    }
}
BENCHMARK_CAPTURE(equal_press, add, operation_name::add)
    ->RangeMultiplier(10)
    ->Range(1000, 1'000'000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(equal_press, multiply, operation_name::multiply)
    ->RangeMultiplier(10)
    ->Range(1000, 1'000'000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(equal_press, division, operation_name::division)
    ->RangeMultiplier(10)
    ->Range(1000, 1'000'000)
    ->Unit(benchmark::kMillisecond);

void digit_press(benchmark::State& state)
{
    fake_display display;
    calculator_state calc{display};
    display.shown = digits(state.range(0), 5);
    for (auto _ : state) {
        button_click(calc, 1);
        display.shown.pop_back();
    }
}
BENCHMARK(digit_press)->RangeMultiplier(10)->Range(1000, 1'000'000)->Unit(benchmark::kMillisecond);

// Decimal text on all cores beside GMP alone, at a million and ten million digits. Real time:
// the work is on several threads.
void print_on_all_cores(benchmark::State& state)
{
    const mpz_class value(digits(state.range(0), 6), 10);
    for (auto _ : state)
        benchmark::DoNotOptimize(print_decimal(value));
}
BENCHMARK(print_on_all_cores)
    ->Arg(1'000'000)
    ->Arg(10'000'000)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void print_by_gmp(benchmark::State& state)
{
    const mpz_class value(digits(state.range(0), 6), 10);
    std::string text(mpz_sizeinbase(value.get_mpz_t(), 10) + 2, '\0');
    for (auto _ : state)
        benchmark::DoNotOptimize(mpz_get_str(text.data(), 10, value.get_mpz_t()));
}
BENCHMARK(print_by_gmp)
    ->Arg(1'000'000)
    ->Arg(10'000'000)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void read_on_all_cores(benchmark::State& state)
{
    const std::string text = digits(state.range(0), 7);
    for (auto _ : state)
        benchmark::DoNotOptimize(read_decimal(text));
}
BENCHMARK(read_on_all_cores)
    ->Arg(1'000'000)
    ->Arg(10'000'000)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void read_by_gmp(benchmark::State& state)
{
    const std::string text = digits(state.range(0), 7);
    mpz_class value;
    for (auto _ : state)
        benchmark::DoNotOptimize(mpz_set_str(value.get_mpz_t(), text.c_str(), 10));
}
BENCHMARK(read_by_gmp)
    ->Arg(1'000'000)
    ->Arg(10'000'000)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// GMP's own conversions of the two halves of the same digits at once, on two threads: what a
// split in two costs on two cores before its top step joins the halves, the least that a print
// or a read built on GMP's own conversion can take there.
std::pair<std::string, std::string> halves(std::size_t count, unsigned seed)
{
    const std::string text = digits(count, seed);
    return {text.substr(0, count / 2), text.substr(count / 2)};
}

template <typename Half, typename Convert>
void on_two_threads(benchmark::State& state, const Half& high, const Half& low, Convert convert)
{
    for (auto _ : state) {
        std::thread other([&] { convert(high); });
        convert(low);
        other.join();
    }
}

void print_halves_by_gmp(benchmark::State& state)
{
    const auto [high, low] = halves(state.range(0), 6);
    const mpz_class high_value(high, 10);
    const mpz_class low_value(low, 10);
    on_two_threads(state, high_value, low_value, [](const mpz_class& half) {
        std::string text(mpz_sizeinbase(half.get_mpz_t(), 10) + 2, '\0');
        benchmark::DoNotOptimize(mpz_get_str(text.data(), 10, half.get_mpz_t()));
    });
}
BENCHMARK(print_halves_by_gmp)
    ->Arg(1'000'000)
    ->Arg(10'000'000)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void read_halves_by_gmp(benchmark::State& state)
{
    const auto [high, low] = halves(state.range(0), 7);
    on_two_threads(state, high, low, [](const std::string& half) {
        mpz_class value;
        benchmark::DoNotOptimize(mpz_set_str(value.get_mpz_t(), half.c_str(), 10));
    });
}
BENCHMARK(read_halves_by_gmp)
    ->Arg(1'000'000)
    ->Arg(10'000'000)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// A product on all cores beside GMP's mpz_mul alone, of a random number of 10^3 to 10^7 digits
// by one as long or twice as long. Real time: the work is on several threads.
void product_factors(const benchmark::State& state, mpz_class& first, mpz_class& second)
{
    first = mpz_class(digits(state.range(0), 8), 10);
    second = mpz_class(digits(state.range(0) * state.range(1), 9), 10);
}

void product_on_all_cores(benchmark::State& state)
{
    mpz_class first, second;
    product_factors(state, first, second);
    for (auto _ : state)
        benchmark::DoNotOptimize(product(first, second));
}
BENCHMARK(product_on_all_cores)
    ->ArgsProduct({{1'000, 10'000, 100'000, 300'000, 1'000'000, 3'000'000, 10'000'000}, {1, 2}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void product_by_gmp(benchmark::State& state)
{
    mpz_class first, second, result;
    product_factors(state, first, second);
    for (auto _ : state)
        mpz_mul(result.get_mpz_t(), first.get_mpz_t(), second.get_mpz_t());
}
BENCHMARK(product_by_gmp)
    ->ArgsProduct({{1'000, 10'000, 100'000, 300'000, 1'000'000, 3'000'000, 10'000'000}, {1, 2}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// FLINT's threads, the transform, and product() as it picks its way, beside GMP's mpz_mul, around
// crossovers: a random number of that many limbs (51,906: a million digits) by one as many times
// as long, on that many threads (0: all cores; taskset sets how many there are). Every iteration
// makes the product both ways, one after the other, each a new number as a press makes it; the
// time is the way's, and beside_gmp the median of its ratios to mpz_mul's in the same iteration,
// which have gone through the same load. Run with repetitions, and
// --benchmark_enable_random_interleaving, so that each row's repetitions spread over the run.
// Each iteration makes first · second by mpz_mul and then by make(), each a new number: the
// iteration's time is make()'s, and beside_gmp the median of its ratios to mpz_mul's in the same
// iteration, which have gone through the same load.
template <class Make>
void time_beside_gmp(benchmark::State& state, const mpz_class& first, const mpz_class& second,
                     const Make& make)
{
    using clock = std::chrono::steady_clock;
    std::vector<double> ratios;
    for (auto _ : state) {
        const clock::time_point start = clock::now();
        {
            mpz_class by_gmp;
            mpz_mul(by_gmp.get_mpz_t(), first.get_mpz_t(), second.get_mpz_t());
            benchmark::DoNotOptimize(by_gmp.get_mpz_t());
        }
        const clock::time_point between = clock::now();
        {
            mpz_class made = make();
            benchmark::DoNotOptimize(made.get_mpz_t());
        }
        const std::chrono::duration<double> gmp = between - start;
        const std::chrono::duration<double> made = clock::now() - between;
        state.SetIterationTime(made.count());
        ratios.push_back(made / gmp);
    }
    std::nth_element(ratios.begin(), ratios.begin() + ratios.size() / 2, ratios.end());
    state.counters["beside_gmp"] = ratios[ratios.size() / 2];
}

enum class measured_way { pool, product, transform };

void product_way_at(benchmark::State& state)
{
    gmp_randclass random(gmp_randinit_default);
    random.seed(12);
    const auto limbs = static_cast<mp_bitcnt_t>(state.range(0)) * GMP_NUMB_BITS;
    const mp_bitcnt_t longer = limbs * static_cast<mp_bitcnt_t>(state.range(1));
    const mpz_class first = random.get_z_bits(limbs) | mpz_class(1) << (limbs - 1);
    const mpz_class second = random.get_z_bits(longer) | mpz_class(1) << (longer - 1);
    const auto way = static_cast<measured_way>(state.range(2));
    const auto threads = static_cast<unsigned>(state.range(3) ? state.range(3) : core_count());
    time_beside_gmp(state, first, second, [&] {
        if (way == measured_way::pool)
            return product_by(product_way::pool, first, second, threads);
        if (way == measured_way::transform)
            return product_by(product_way::transform, first, second, threads);
        return product(first, second, threads);
    });
    if (way == measured_way::pool)
        state.SetLabel("FLINT's threads");
    else if (way == measured_way::transform)
        state.SetLabel("the transform");
    else
        state.SetLabel(way_for(state.range(0), threads) == product_way::gmp ? "product: gmp"
                                                                            : "product: other");
}
BENCHMARK(product_way_at)
    ->ArgsProduct({{5'000, 20'000, 40'000, 51'906, 70'000, 100'000, 200'000, 500'000},
                   {1, 2},
                   {static_cast<int>(measured_way::pool), static_cast<int>(measured_way::product),
                    static_cast<int>(measured_way::transform)},
                   {0, 2}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The transform beside mpz_mul around its crossover, on one thread and on two.
BENCHMARK(product_way_at)
    ->ArgsProduct({{1'000, 1'500, 2'000, 2'500, 3'000, 5'000},
                   {1, 2},
                   {static_cast<int>(measured_way::transform)},
                   {1, 2}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// product() beside GMP's mpz_mul at the lengths where a press waits longest: a random number of
// that many digits by another as long, on one thread and on two (taskset sets the cores; run it
// on two). Every iteration makes the product both ways, mpz_mul first, each a new number as a
// press makes it; the time is product()'s, and beside_gmp the median of its ratios to mpz_mul's
// in the same iteration, which have gone through the same load. The way product() took is the
// label.
void product_beside_gmp(benchmark::State& state)
{
    gmp_randclass random(gmp_randinit_default);
    random.seed(34);
    const auto bits = static_cast<mp_bitcnt_t>(static_cast<double>(state.range(0)) * 3.32192809489);
    const mpz_class first = random.get_z_bits(bits) | mpz_class(1) << (bits - 1);
    const mpz_class second = random.get_z_bits(bits) | mpz_class(1) << (bits - 1);
    const auto threads = static_cast<unsigned>(state.range(1));
    time_beside_gmp(state, first, second, [&] { return product(first, second, threads); });
    const std::size_t limbs = mpz_size(first.get_mpz_t());
    switch (way_for(limbs, threads)) {
    case product_way::gmp:
        state.SetLabel("gmp");
        break;
    case product_way::transform:
    case product_way::plain_transform:
        state.SetLabel("transform");
        break;
    case product_way::pool:
        state.SetLabel("FLINT's threads");
        break;
    }
}

// The rows of a product's benchmark, 10^5 to 10^8 digits on one and two threads, fewer
// iterations the longer the product: 10^8 digits take seconds each way.
bool product_rows_of(const char* name, void (*benchmark)(benchmark::State&))
{
    const std::pair<long, long> rows[] = {
        {100'000, 201}, {1'000'000, 41}, {10'000'000, 11}, {50'000'000, 5}, {100'000'000, 3}};
    for (const auto& [digits, iterations] : rows)
        for (const long threads : {1, 2})
            benchmark::RegisterBenchmark(name, benchmark)
                ->Args({digits, threads})
                ->Iterations(iterations)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
    return true;
}

const bool product_rows = product_rows_of("product_beside_gmp", product_beside_gmp);

#if defined(CALCULATOR_FLINT3_REFERENCE)
// FLINT 3's small-prime FFT, linked into this binary alone where a build of it is given
// (CALCULATOR_FLINT3_REFERENCE), as a reference for the product's own transform.
extern "C" {
void mpn_mul_default_mpn_ctx(mp_ptr out, mp_srcptr x, mp_size_t x_size, mp_srcptr y,
                             mp_size_t y_size);
void flint_set_num_threads(int threads);
}

mpz_class flint3_product(const mpz_class& a, const mpz_class& b)
{
    mpz_class result;
    const std::size_t size = mpz_size(a.get_mpz_t()) + mpz_size(b.get_mpz_t());
    mp_ptr out = mpz_limbs_write(result.get_mpz_t(), static_cast<mp_size_t>(size));
    mpn_mul_default_mpn_ctx(
        out, mpz_limbs_read(a.get_mpz_t()), static_cast<mp_size_t>(mpz_size(a.get_mpz_t())),
        mpz_limbs_read(b.get_mpz_t()), static_cast<mp_size_t>(mpz_size(b.get_mpz_t())));
    mpz_limbs_finish(result.get_mpz_t(), static_cast<mp_size_t>(size));
    return result;
}

// product() beside mpz_mul and FLINT 3's small-prime FFT on as many threads, a random number of
// that many digits by another as long: every iteration makes the product by mpz_mul, then by
// product(), then by FLINT 3, each a new number. The time is product()'s; beside_gmp and
// flint3_beside_gmp the medians of product()'s and FLINT 3's ratios to mpz_mul's in the same
// iteration, beside_flint3 the median of product()'s to FLINT 3's.
void product_beside_flint3(benchmark::State& state)
{
    using clock = std::chrono::steady_clock;
    gmp_randclass random(gmp_randinit_default);
    random.seed(34);
    const auto bits = static_cast<mp_bitcnt_t>(static_cast<double>(state.range(0)) * 3.32192809489);
    const mpz_class first = random.get_z_bits(bits) | mpz_class(1) << (bits - 1);
    const mpz_class second = random.get_z_bits(bits) | mpz_class(1) << (bits - 1);
    const auto threads = static_cast<unsigned>(state.range(1));
    flint_set_num_threads(static_cast<int>(threads));
    std::vector<double> ours, theirs, between;
    for (auto _ : state) {
        const clock::time_point start = clock::now();
        {
            mpz_class by_gmp;
            mpz_mul(by_gmp.get_mpz_t(), first.get_mpz_t(), second.get_mpz_t());
            benchmark::DoNotOptimize(by_gmp.get_mpz_t());
        }
        const clock::time_point after_gmp = clock::now();
        {
            mpz_class made = product(first, second, threads);
            benchmark::DoNotOptimize(made.get_mpz_t());
        }
        const clock::time_point after_ours = clock::now();
        {
            mpz_class made = flint3_product(first, second);
            benchmark::DoNotOptimize(made.get_mpz_t());
        }
        const std::chrono::duration<double> gmp = after_gmp - start;
        const std::chrono::duration<double> made = after_ours - after_gmp;
        const std::chrono::duration<double> flint3 = clock::now() - after_ours;
        state.SetIterationTime(made.count());
        ours.push_back(made / gmp);
        theirs.push_back(flint3 / gmp);
        between.push_back(made / flint3);
    }
    const auto median = [](std::vector<double>& v) {
        std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
        return v[v.size() / 2];
    };
    state.counters["beside_gmp"] = median(ours);
    state.counters["flint3_beside_gmp"] = median(theirs);
    state.counters["beside_flint3"] = median(between);
    flint_set_num_threads(1);
}

const bool flint3_rows = product_rows_of("product_beside_flint3", product_beside_flint3);
#endif

// A result of which the field shows a stretch: the product of two random numbers of ten
// million digits, twenty million digits (8.3 MB).
struct long_multiplication {
    mpz_class first;
    mpz_class second;
    mpz_class product;
};

const long_multiplication& long_factors()
{
    static const long_multiplication made = [] {
        gmp_randclass random(gmp_randinit_default);
        random.seed(11);
        mpz_class bound;
        mpz_ui_pow_ui(bound.get_mpz_t(), 10, 10'000'000);
        long_multiplication m{random.get_z_range(bound), random.get_z_range(bound), 0};
        m.product = m.first * m.second;
        return m;
    }();
    return made;
}

// The yardstick for the stretches: the multiplication that made the product.
void long_product_multiplication(benchmark::State& state)
{
    const long_multiplication& m = long_factors();
    mpz_class product;
    for (auto _ : state)
        mpz_mul(product.get_mpz_t(), m.first.get_mpz_t(), m.second.get_mpz_t());
}
BENCHMARK(long_product_multiplication)->UseRealTime()->Unit(benchmark::kMillisecond);

// The length alone: made when the digits are, from the leading bits. A fixed number of
// iterations in these: each copies the value, and drops the last digits, untimed.
void long_product_size(benchmark::State& state)
{
    std::optional<number_digits> shown;
    for (auto _ : state) {
        state.PauseTiming();
        shown.reset();
        mpz_class value = long_factors().product;
        state.ResumeTiming();
        shown.emplace(std::move(value));
        benchmark::DoNotOptimize(shown->size());
    }
}
BENCHMARK(long_product_size)->Iterations(100)->UseRealTime()->Unit(benchmark::kMicrosecond);

enum class place { start, middle, end };

std::size_t stretch_start(const number_digits& shown, place at)
{
    switch (at) {
    case place::start:
        return 0;
    case place::middle:
        return shown.size() / 2;
    case place::end:
        break;
    }
    return shown.size() - 512;
}

// The first stretch of 512 characters of a new result, its digits made (the length) inside the
// timing or before it.
void long_product_stretch(benchmark::State& state, place at, bool with_construction)
{
    std::optional<number_digits> shown;
    for (auto _ : state) {
        state.PauseTiming();
        shown.reset();
        mpz_class value = long_factors().product;
        if (with_construction)
            state.ResumeTiming();
        shown.emplace(std::move(value));
        if (!with_construction)
            state.ResumeTiming();
        benchmark::DoNotOptimize(shown->stretch(stretch_start(*shown, at), 512));
    }
}
BENCHMARK_CAPTURE(long_product_stretch, start, place::start, false)
    ->Iterations(100)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(long_product_stretch, start_with_construction, place::start, true)
    ->Iterations(100)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(long_product_stretch, middle, place::middle, false)
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(long_product_stretch, middle_with_construction, place::middle, true)
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(long_product_stretch, end, place::end, false)
    ->Iterations(30)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(long_product_stretch, end_with_construction, place::end, true)
    ->Iterations(30)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// Scrolling: a stretch some characters on from the last one, towards the end (more digits of
// the part kept) or back towards the start (within the digits made with the last stretch, or
// beyond them, a wider pass near the end).
void long_product_nearby(benchmark::State& state, place at, long long shift)
{
    std::optional<number_digits> shown;
    for (auto _ : state) {
        state.PauseTiming();
        shown.reset();
        shown.emplace(long_factors().product);
        const std::size_t from = stretch_start(*shown, at);
        benchmark::DoNotOptimize(shown->stretch(from, 512));
        state.ResumeTiming();
        benchmark::DoNotOptimize(shown->stretch(static_cast<std::size_t>(from + shift), 512));
    }
}
BENCHMARK_CAPTURE(long_product_nearby, start_on, place::start, 1000)
    ->Iterations(100)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(long_product_nearby, middle_on, place::middle, 1000)
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(long_product_nearby, middle_back, place::middle, -1000)
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(long_product_nearby, end_back, place::end, -200)
    ->Iterations(20)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(long_product_nearby, end_further_back, place::end, -1000)
    ->Iterations(20)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
