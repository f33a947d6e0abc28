// The real window with little memory: "=" pressed again and again on a product that grows until
// it no longer fits. The press that does not fit fails as any failed press does: nothing
// changes, one line says that it is memory, and the window goes on working. Run under an
// address-space limit (memory_limit.sh).
#include "window_presses.h"

#include "logic/numbers/number_digits.h"
#include "window/calculator_window.h"

#include <QApplication>
#include <QTest>

#include <algorithm>
#include <memory>
#include <string>

class memory_limit_test : public QObject {
    Q_OBJECT

private slots:
    void equal_again_until_memory_runs_out();
};

void memory_limit_test::equal_again_until_memory_runs_out()
{
    calculator_window w;
    w.root.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.root));
    // A number of ten million digits, times itself again and again.
    gmp_randclass random(gmp_randinit_default);
    random.seed(11);
    const mpz_class x = random.get_z_bits(33'219'280) | 1;
    w.e->setNumber(std::make_shared<const number_digits>(x));
    press(w, "*");
    w.e->setNumber(std::make_shared<const number_digits>(x));
    std::string said;
    std::shared_ptr<const number_digits> last;
    int presses = 0;
    for (; presses < 60 && said.empty(); ++presses) {
        last = w.e->number();
        captured_stderr err;
        press(w, "=");
        said = err.text.str();
    }
    QVERIFY2(!said.empty(), "every press fitted: the limit is too wide for this test");
    QVERIFY2(presses > 1, "not even the first product fitted");
    QCOMPARE(std::count(said.begin(), said.end(), '\n'), 1);
    QVERIFY2(said.find("memory") != std::string::npos, said.c_str());
    QVERIFY2(said.find("bad_alloc") == std::string::npos, said.c_str());
    // The display shows the last result, and the stored number and operation are as they were.
    QVERIFY(w.e->number() == last);
    QVERIFY(w.calc.first_num == x);
    QCOMPARE(w.calc.operation, operation_name::multiply);
    std::cout << "press " << presses << " failed: " << said;

    // The window goes on: the next presses work.
    last.reset();
    press(w, "Clear");
    press(w, "3");
    captured_stderr err;
    press(w, "=");
    QCOMPARE(err.text.str(), std::string());
    QVERIFY(w.e->number() && w.e->number()->value() == x * 3);
}

QTEST_MAIN(memory_limit_test)
#include "memory_limit_test.moc"
