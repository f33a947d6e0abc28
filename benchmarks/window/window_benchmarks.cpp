// Presses through the real window, painting included, at display lengths up to a million digits.
#include "window/calculator_window.h"

#include <QApplication>

#include <benchmark/benchmark.h>

namespace {

void digit_press(benchmark::State& state)
{
    calculator_window w;
    w.root.show();
    w.e->setText(QString(state.range(0), '7'));
    auto* seven = w.root.findChild<QPushButton*>("button7");
    for (auto _ : state) {
        seven->click();
        w.root.repaint();
    }
}
BENCHMARK(digit_press)->RangeMultiplier(10)->Range(1000, 1'000'000)->Unit(benchmark::kMillisecond);

void multiply_press(benchmark::State& state)
{
    calculator_window w;
    w.root.show();
    w.e->setText(QString(state.range(0) / 2, '9'));
    w.root.findChild<QPushButton*>("buttonmu")->click();
    const QString second(state.range(0) / 2, '8');
    auto* equals = w.root.findChild<QPushButton*>("buttone");
    for (auto _ : state) {
        w.e->setText(second);
        equals->click();
        w.root.repaint();
    }
}
BENCHMARK(multiply_press)
    ->RangeMultiplier(10)
    ->Range(1000, 1'000'000)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int qt_argc = 1;
    QApplication app(qt_argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
