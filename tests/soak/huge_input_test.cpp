// Huge texts pasted into the real field: presses on them work or fail cleanly, nothing is cut
// short, and a failure's line on standard error never copies the text.
#include "window_presses.h"

#include "logic/numbers/number_digits.h"
#include "window/calculator_window.h"

#include <QApplication>
#include <QClipboard>
#include <QTest>

#include <algorithm>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

namespace {

void paste(calculator_window& w, const std::string& text)
{
    QGuiApplication::clipboard()->setText(QString::fromStdString(text));
    w.e->setFocus();
    QTest::keyClick(w.e, Qt::Key_End);
    QTest::keySequence(w.e, QKeySequence::Paste);
}

// Ten million digits that are not all alike, so a lost or moved piece would show.
std::string ten_million_digits()
{
    std::string digits;
    digits.reserve(10'000'000);
    for (unsigned i = 0; digits.size() < 10'000'000; ++i)
        digits += std::to_string(1'000'000 + i * 7919 % 1'000'000).substr(1);
    digits.resize(10'000'000);
    digits[0] = '8';
    return digits;
}

} // namespace

class huge_input_test : public QObject {
    Q_OBJECT

    std::unique_ptr<calculator_window> window;

private slots:
    void init();
    void cleanup();
    void ten_million_digit_number();
    void ten_million_digit_product();
    void million_character_non_number_data();
    void million_character_non_number();
    void fifth_power_of_forty_million_digits();
};

void huge_input_test::init()
{
    window = std::make_unique<calculator_window>();
    window->root.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window->root));
}

void huge_input_test::cleanup()
{
    window.reset();
}

void huge_input_test::ten_million_digit_number()
{
    calculator_window& w = *window;
    const std::string digits = ten_million_digits();
    const mpz_class n(digits, 10);
    captured_stderr err;

    paste(w, digits);
    QCOMPARE(w.calc.e.text().size(), digits.size());
    QVERIFY(w.calc.e.text() == digits);
    press(w, "+");
    QVERIFY(w.calc.e.text().empty());
    QVERIFY(w.calc.first_num == n);
    QCOMPARE(w.calc.operation, operation_name::add);

    paste(w, digits);
    press(w, "=");
    const std::string sum = mpz_class(n + n).get_str(10);
    QCOMPARE(w.calc.e.text().size(), sum.size());
    QVERIFY(w.calc.e.text() == sum);

    // A digit goes on the end of the ten-million-digit result, and an operator reads it all.
    press(w, "7");
    QVERIFY(w.calc.e.text() == sum + "7");
    press(w, "/");
    QVERIFY(w.calc.first_num == mpz_class(sum + "7", 10));
    paste(w, digits);
    press(w, "=");
    QCOMPARE(QString::fromStdString(w.calc.e.text()), QString("20.0"));
    QCOMPARE(err.text.str(), std::string());
}

void huge_input_test::ten_million_digit_product()
{
    calculator_window& w = *window;
    std::string digits(1, '-'); // a negative one, squared
    digits += ten_million_digits();
    const mpz_class n(digits, 10);
    captured_stderr err;
    paste(w, digits);
    press(w, "*");
    paste(w, digits);
    press(w, "=");
    const std::string product = mpz_class(n * n).get_str(10);
    QCOMPARE(w.calc.e.text().size(), product.size());
    QVERIFY(w.calc.e.text() == product);
    QCOMPARE(err.text.str(), std::string());
}

void huge_input_test::million_character_non_number_data()
{
    QTest::addColumn<QString>("text");
    const QString digits(999'999, '4');
    QTest::newRow("digits and a letter at the end") << digits + "x";
    QTest::newRow("digits with a point in the middle")
        << QString(500'000, '1') + "." + QString(499'999, '2');
    QTest::newRow("Arabic-Indic digits and a space inside")
        << QString(500'000, QChar(0x0663)) + " " + QString(499'999, QChar(0x0664));
    QTest::newRow("underscores doubled") << QString(999'998, '9') + "__";
}

void huge_input_test::million_character_non_number()
{
    QFETCH(QString, text);
    calculator_window& w = *window;
    press(w, "5");
    press(w, "*");
    const std::string pasted = text.toStdString();
    paste(w, pasted);
    QVERIFY(w.calc.e.text() == pasted);

    for (const char* key : {"+", "="}) {
        captured_stderr err;
        press(w, key);
        const std::string said = err.text.str();
        QCOMPARE(std::count(said.begin(), said.end(), '\n'), 1);
        QVERIFY2(said.size() < 200, said.substr(0, 300).c_str());
        QVERIFY2(said.find("not a whole number") != std::string::npos, said.c_str());
        QVERIFY(w.calc.e.text() == pasted);
        QVERIFY(w.calc.first_num == 5);
        QCOMPARE(w.calc.operation, operation_name::multiply);
    }
    press(w, "3");
    QVERIFY(w.calc.e.text() == pasted + "3");
}

// Results are as long as memory holds: the fifth power of a forty-million-digit number, two
// hundred million digits, by "=" pressed four times.
void huge_input_test::fifth_power_of_forty_million_digits()
{
    calculator_window& w = *window;
    gmp_randclass random(gmp_randinit_default);
    random.seed(5);
    mpz_class x = random.get_z_bits(132'877'124) | 1;
    mpz_setbit(x.get_mpz_t(), 132'877'123); // forty million digits
    w.e->setNumber(std::make_shared<const number_digits>(x));
    press(w, "*");
    w.e->setNumber(std::make_shared<const number_digits>(x));
    captured_stderr err;
    for (int n = 0; n < 4; ++n)
        press(w, "=");
    QCOMPARE(err.text.str(), std::string());
    mpz_class power;
    mpz_pow_ui(power.get_mpz_t(), x.get_mpz_t(), 5);
    QVERIFY(w.e->number() && w.e->number()->value() == power);
    // The digits the field shows at either end.
    const qsizetype digits = w.e->size();
    QVERIFY2(digits > 199'999'990 && digits <= 200'000'010, qPrintable(QString::number(digits)));
    mpz_class scale;
    mpz_ui_pow_ui(scale.get_mpz_t(), 10, std::size_t(digits) - 30);
    mpz_class leading;
    mpz_tdiv_q(leading.get_mpz_t(), power.get_mpz_t(), scale.get_mpz_t());
    QCOMPARE(w.e->mid(0, 30).toStdString(), leading.get_str(10));
    mpz_class trailing;
    mpz_ui_pow_ui(scale.get_mpz_t(), 10, 30);
    mpz_powm_ui(trailing.get_mpz_t(), x.get_mpz_t(), 5, scale.get_mpz_t());
    const std::string last = trailing.get_str(10);
    QCOMPARE(w.e->mid(digits - 30, 30).toStdString(), std::string(30 - last.size(), '0') + last);
}

QTEST_MAIN(huge_input_test)
#include "huge_input_test.moc"
