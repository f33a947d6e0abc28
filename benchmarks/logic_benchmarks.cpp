// The logic at display lengths from a thousand to a million digits.
#include "fake_display.h"

#include "logic/handlers.h"
#include "logic/number_rule.h"
#include "logic/quotient.h"
#include "logic/result_form.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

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

} // namespace
