// Presses through the real window, painting included, at display lengths up to a million digits.
#include "window/calculator_window.h"

#include <QApplication>

#include <benchmark/benchmark.h>

namespace {

QPushButton* button(calculator_window& w, const char* label)
{
    for (QPushButton* b : w.buttons)
        if (b->text() == QLatin1String(label))
            return b;
    return nullptr;
}

void digit_press(benchmark::State& state)
{
    calculator_window w;
    w.root.show();
    w.e->setText(QString(state.range(0), '7'));
    QPushButton* seven = button(w, "7");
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
    button(w, "*")->click();
    const QString second(state.range(0) / 2, '8');
    QPushButton* equals = button(w, "=");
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
