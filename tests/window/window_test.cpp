#include "logic/handlers.h"
#include "logic/numbers/ntt_product.h"
#include "logic/numbers/number_memory.h"
#include "logic/numbers/product.h"
#include "window/button_table.h"
#include "window/calculator_window.h"
#include "window/guard.h"
#include "window/text_display.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QFontMetrics>
#include <QGridLayout>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <functional>
#include <cstdio>
#include <future>
#include <iostream>
#include <memory>
#include <new>
#include <sstream>
#include <string_view>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

// Standard error as the test sees it, while the object lives.
struct captured_stderr {
    std::ostringstream text;
    std::streambuf* saved = std::cerr.rdbuf(text.rdbuf());
    ~captured_stderr() { std::cerr.rdbuf(saved); }
};

int zero_width(const QWidget* widget)
{
    return widget->fontMetrics().horizontalAdvance(QLatin1Char('0'));
}

QPushButton* button(calculator_window& w, const char* label)
{
    for (QPushButton* b : w.buttons)
        if (b->text() == QString::fromUtf8(label))
            return b;
    return nullptr;
}

// Presses are button labels, or "type:" and text typed into the field after clicking it.
void press(calculator_window& w, const QString& key)
{
    if (key.startsWith("type:")) {
        QTest::mouseClick(w.e, Qt::LeftButton);
        w.e->end(false);
        QTest::keyClicks(w.e, key.mid(5));
    } else {
        QPushButton* b = button(w, key.toUtf8().constData());
        QVERIFY2(b, qPrintable("no button " + key));
        QTest::mouseClick(b, Qt::LeftButton);
    }
}

// A click that reaches the window as the platform delivers it: while a press is at work, it waits.
void click_later(calculator_window& w, const char* label)
{
    QPushButton* b = button(w, label);
    const QPoint at = b->mapTo(&w.root, b->rect().center());
    QTest::mouseClick(w.root.windowHandle(), Qt::LeftButton, {}, at);
}

// N nines times N nines pending: "=" shows (10^N - 1)^2, which is N - 1 nines, an 8, N - 1
// zeros and a 1.
void pend_square_of_nines(calculator_window& w, qsizetype length)
{
    const QString nines(length, '9');
    w.e->setText(nines); // as if pasted
    press(w, "*");
    w.e->setText(nines);
}

// Whether the field is painted and the busy cursor shown while long work runs, as seen a
// moment into it, when the test's input meanwhile comes too.
struct window_live : QObject {
    int paints = 0;
    bool busy_cursor = false;

    window_live(calculator_window& w, int after_ms, std::function<void()> meanwhile = {})
    {
        w.e->installEventFilter(this);
        QTimer::singleShot(after_ms, &w.root, [this, &w, meanwhile = std::move(meanwhile)] {
            busy_cursor = QGuiApplication::overrideCursor()
                          && QGuiApplication::overrideCursor()->shape() == Qt::BusyCursor;
            w.e->update();
            if (meanwhile)
                meanwhile();
        });
    }
    bool eventFilter(QObject*, QEvent* e) override
    {
        paints += e->type() == QEvent::Paint;
        return false;
    }
};

} // namespace

class window_test : public QObject {
    Q_OBJECT

    // Each test gets a fresh window, shown, and so fresh stored values.
    std::unique_ptr<calculator_window> window;

private slots:
    void init();
    void cleanup();
    void title_and_children_in_creation_order();
    void sizes_follow_the_font();
    void cells_and_spans();
    void enlarging_moves_nothing();
    void no_initial_focus_and_tab_order();
    void presses_data();
    void presses();
    void failed_press_changes_nothing_and_says_so();
    void failed_allocation_is_said_plainly();
    void failure_lines_stay_whole_beside_other_threads_lines();
    void million_digit_display();
    void pending_result_memory_made_ready_then_given_back_data();
    void pending_result_memory_made_ready_then_given_back();
    void program_rewrites_leave_no_undo_history();
    void digit_press_keeps_the_text_exactly();
    void press_after_the_window_went_idle_reads_the_whole_text_data();
    void press_after_the_window_went_idle_reads_the_whole_text();
    void press_reads_a_text_whose_reading_ahead_is_not_done();
    void long_press_keeps_the_window_live_and_input_in_order();
    void press_with_one_long_operand_keeps_the_window_live_data();
    void press_with_one_long_operand_keeps_the_window_live();
    void held_keys_go_where_the_focus_went();
    void first_edit_of_a_long_result_keeps_the_window_live();
    void middle_of_a_long_result_comes_into_view_with_the_window_live();
    void copied_long_result_is_served_with_the_window_live();
};

void window_test::init()
{
    window = std::make_unique<calculator_window>();
    window->root.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window->root));
}

void window_test::cleanup()
{
    window.reset();
}

void window_test::title_and_children_in_creation_order()
{
    calculator_window& w = *window;
    QCOMPARE(w.root.windowTitle(), QString("Simple Calculator"));
    const QList<QWidget*> children = w.root.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    QCOMPARE(children.size(), 17);
    QCOMPARE(children[0], w.e);
    QVERIFY(w.e->text().isEmpty());
    QVERIFY(!w.calc.operation.has_value());
    const char* const labels[] = {"7", "8", "9", "4", "5", "6", "1",     "2",
                                  "3", "0", "+", "-", "*", "/", "Clear", "="};
    const char* const spoken[] = {"7",     "8",          "9",     "4",     "5",    "6",
                                  "1",     "2",          "3",     "0",     "plus", "minus",
                                  "times", "divided by", "clear", "equals"};
    for (int i = 0; i < 16; ++i) {
        auto* b = qobject_cast<QPushButton*>(children[i + 1]);
        QVERIFY(b);
        QCOMPARE(b->text(), QString(labels[i]));
        QCOMPARE(b->accessibleName(), QString(spoken[i]));
        QCOMPARE(b->objectName(), QString(button_table[i].name));
    }
    QVERIFY(!w.e->accessibleName().isEmpty());
}

void window_test::sizes_follow_the_font()
{
    calculator_window& w = *window;
    const int zero = zero_width(w.e);
    // 55 characters, a 5-pixel border on each side and Qt's 2-pixel text padding.
    QCOMPARE(w.e->width(), 55 * zero + 14);

    QPushButton* seven = button(w, "7");
    const int lines = seven->fontMetrics().lineSpacing();
    const int padding = seven->width() - 15 * zero_width(seven);
    QVERIFY2(padding >= 0 && padding < 40, qPrintable(QString::number(padding)));
    QVERIFY(seven->height() >= 3 * lines && seven->height() < 3 * lines + 40);
    for (QPushButton* b : w.buttons) {
        const int characters = b == button(w, "=") ? 49 : 15;
        QCOMPARE(b->width(), characters * zero_width(b) + padding);
        QCOMPARE(b->height(), seven->height());
    }
}

void window_test::cells_and_spans()
{
    calculator_window& w = *window;
    auto* grid = qobject_cast<QGridLayout*>(w.root.layout());
    QVERIFY(grid);
    const int expected[16][3] = {{1, 0, 1}, {1, 1, 1}, {1, 2, 1}, {2, 0, 1}, {2, 1, 1}, {2, 2, 1},
                                 {3, 0, 1}, {3, 1, 1}, {3, 2, 1}, {4, 0, 1}, {4, 1, 1}, {4, 2, 1},
                                 {5, 0, 1}, {5, 1, 1}, {5, 2, 1}, {6, 0, 3}};
    for (int i = 0; i < 16; ++i) {
        QPushButton* b = w.buttons[i];
        int row, column, row_span, column_span;
        grid->getItemPosition(grid->indexOf(b), &row, &column, &row_span, &column_span);
        QCOMPARE(row, expected[i][0]);
        QCOMPARE(column, expected[i][1]);
        QCOMPARE(column_span, expected[i][2]);
        // Centred in its cell, or in its span of cells.
        const QRect cell =
            grid->cellRect(row, column).united(grid->cellRect(row, column + column_span - 1));
        QVERIFY(cell.contains(b->geometry()));
        QVERIFY(qAbs(cell.center().x() - b->geometry().center().x()) <= 1);
        QVERIFY(qAbs(cell.center().y() - b->geometry().center().y()) <= 1);
    }
    // The display field spans the top row with 10 pixels around it.
    const QRect top = grid->cellRect(0, 0).united(grid->cellRect(0, 2));
    QVERIFY(top.adjusted(10, 10, -10, -10).contains(w.e->geometry()));
    QCOMPARE(w.e->geometry().top() - top.top(), 10);
    QCOMPARE(top.bottom() - w.e->geometry().bottom(), 10);
    QCOMPARE(w.e->geometry().left(), 10);
    QCOMPARE(w.root.width(), w.e->width() + 20);
}

void window_test::enlarging_moves_nothing()
{
    calculator_window& w = *window;
    QList<QRect> before;
    for (QWidget* child : w.root.findChildren<QWidget*>())
        before << child->geometry();
    w.root.resize(w.root.size() + QSize(300, 200));
    QTRY_COMPARE(w.root.size(), w.root.sizeHint() + QSize(300, 200));
    QList<QRect> after;
    for (QWidget* child : w.root.findChildren<QWidget*>())
        after << child->geometry();
    QCOMPARE(after, before);
}

void window_test::no_initial_focus_and_tab_order()
{
    calculator_window& w = *window;
    w.root.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w.root));
    QVERIFY(QApplication::focusWidget() != w.e);
    QTest::keyClicks(QApplication::focusWidget(), "12");
    QVERIFY(w.e->text().isEmpty());

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), w.e);
    const char* const order[] = {"7", "8", "9", "4", "5", "6", "1",     "2",
                                 "3", "0", "+", "-", "*", "/", "Clear", "="};
    for (const char* label : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), button(w, label));
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), w.e);
    // The buttons' own key: space presses the focused button.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QCOMPARE(w.e->text(), QString("7"));
}

void window_test::presses_data()
{
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("shown");
    const auto row = [](const QStringList& keys, const QString& shown) {
        QTest::addRow("%s", qPrintable(keys.join(' '))) << keys << shown;
    };
    row({"7", "+", "5", "="}, "12");
    row({"5", "+", "3", "=", "=", "="}, "18");
    row({"1", "0", "-", "3", "=", "=", "="}, "7");
    row({"2", "+", "3", "+", "4", "="}, "7");
    row({"5", "+", "Clear", "2", "="}, "7");
    row({"5", "+", "-", "3", "="}, "8");
    row({"3", "-", "5", "=", "1"}, "-21");
    row({"0", "0", "7", "*", "2", "="}, "14");
    row({"7", "/", "2", "="}, "3.5");
    row({"4", "/", "2", "=", "+"}, "2.0");
    row({"7", "/", "0", "="}, "0");
    row({"0", "/", "type:-5", "="}, "-0.0");
    row({"type:-5", "+", "8", "="}, "3");
    row({"type: 12 ", "*", "2", "="}, "24");
    row({"type:1.5", "+"}, "1.5");
    row({"type:12345678901234567890", "*", "type:98765432109876543210", "="},
        "1219326311370217952237463801111263526900");
}

void window_test::presses()
{
    QFETCH(QStringList, keys);
    QFETCH(QString, shown);
    calculator_window& w = *window;
    captured_stderr quiet;
    for (const QString& key : keys)
        press(w, key);
    QCOMPARE(w.e->text(), shown);
}

void window_test::failed_press_changes_nothing_and_says_so()
{
    calculator_window& w = *window;
    for (const char* key : {"7", "/", "0"})
        press(w, key);
    const mpz_class first_num = w.calc.first_num;
    captured_stderr err;
    press(w, "=");
    QCOMPARE(w.e->text(), QString("0"));
    QCOMPARE(w.calc.first_num, first_num);
    QCOMPARE(w.calc.operation, operation_name::division);
    const std::string said = err.text.str();
    QCOMPARE(std::count(said.begin(), said.end(), '\n'), 1);
    QVERIFY2(said.find("division by zero") != std::string::npos, said.c_str());

    // An operator on text that is not a whole number: the field keeps it, the values stay.
    press(w, "Clear");
    press(w, "type:12abc");
    press(w, "*");
    QCOMPARE(w.e->text(), QString("12abc"));
    QCOMPARE(w.calc.operation, operation_name::division);
    QVERIFY(w.root.isVisible());
}

// Memory that runs out within a press, past the checks before it: said in the program's words.
void window_test::failed_allocation_is_said_plainly()
{
    captured_stderr err;
    QVERIFY(!guarded([](calculator_state&) { throw std::bad_alloc(); }, window->calc));
    const std::string said = err.text.str();
    QCOMPARE(std::count(said.begin(), said.end(), '\n'), 1);
    QVERIFY2(said.find("not enough memory") != std::string::npos, said.c_str());
    QVERIFY2(said.find("bad_alloc") == std::string::npos, said.c_str());
}

// The connection's thread and the pool say failures while Qt warns on the window's thread: each
// line reaches standard error whole, as a test reading it line by line (or a user) needs.
void window_test::failure_lines_stay_whole_beside_other_threads_lines()
{
    FILE* const file = std::tmpfile();
    QVERIFY(file);
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    dup2(fileno(file), STDERR_FILENO);
    {
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([t] {
                for (int i = 0; i < 500; ++i)
                    if (t == 0)
                        std::fputs("a warning of another thread\n", stderr);
                    else
                        report_failure("the copied text is not on the clipboard", "");
            });
        for (std::thread& thread : threads)
            thread.join();
    }
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);

    std::rewind(file);
    int lines = 0;
    char line[256];
    while (std::fgets(line, sizeof line, file)) {
        const std::string_view read = line;
        QVERIFY2(read == "a warning of another thread\n" ||
                     read == "calculator: the copied text is not on the clipboard\n",
                 line);
        ++lines;
    }
    std::fclose(file);
    QCOMPARE(lines, 2000);
}

// A result that waits for "=" has the memory it will take made ready while the window waits, so
// that "=" meets no fresh pages; once "=" has shown the result, nothing is kept for "=" again,
// and the memory goes back as after any press. Operands long enough for blocks of the program's
// own memory (2 MiB): a product's scratch, a sum's result.
void window_test::pending_result_memory_made_ready_then_given_back_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<qsizetype>("digits");
    QTest::newRow("product") << QString("*") << qsizetype(1'000'000);
    QTest::newRow("sum") << QString("+") << qsizetype(6'000'000);
}

void window_test::pending_result_memory_made_ready_then_given_back()
{
    QFETCH(QString, operation);
    QFETCH(qsizetype, digits);
    const bool product = operation == "*";
    if (product && !transform_products())
        QSKIP("no transform on this processor");
    calculator_window& w = *window;
    const QString text(digits, '7');
    w.e->setText(text);
    press(w, operation);
    QGuiApplication::clipboard()->setText(text);
    w.e->setFocus();
    QTest::keySequence(w.e, QKeySequence::SelectAll);
    QTest::keySequence(w.e, QKeySequence::Paste);
    const std::size_t limbs = mpz_size(mpz_class(text.toStdString()).get_mpz_t());
    const std::size_t made_ready =
        product ? ntt_scratch_bytes(limbs, limbs) : (limbs + 1) * sizeof(mp_limb_t);
    QTRY_VERIFY_WITH_TIMEOUT(kept_number_memory() >= made_ready, 20'000);
    // Past the moment after which the window gives back what it keeps: this stays.
    QTest::qWait(1500);
    QVERIFY(kept_number_memory() >= made_ready);
    press(w, "=");
    QCOMPARE(w.e->size(), product ? 2 * digits : digits + 1); // 77...7 + 77...7 = 155...54
    QTRY_COMPARE_WITH_TIMEOUT(kept_number_memory(), std::size_t(0), 20'000);
}

void window_test::million_digit_display()
{
    calculator_window& w = *window;
    pend_square_of_nines(w, 500'000);
    press(w, "=");
    // (10^n - 1)^2 has 2n digits.
    QCOMPARE(w.e->text().size(), 1'000'000);
    QVERIFY(w.e->text().startsWith(QString(499'999, '9') + "8"));
    press(w, "7");
    QCOMPARE(w.e->text().size(), 1'000'001);
    QVERIFY(w.e->text().endsWith("0017"));
}

void window_test::program_rewrites_leave_no_undo_history()
{
    calculator_window& w = *window;
    for (const char* key : {"1", "2", "3"})
        press(w, key);
    QVERIFY(!w.e->isUndoAvailable());
    // The user's own typing since the last press can still be undone.
    press(w, "type:45");
    QCOMPARE(w.e->text(), QString("12345"));
    QVERIFY(w.e->isUndoAvailable());
    w.e->undo();
    QCOMPARE(w.e->text(), QString("123"));
}

void window_test::digit_press_keeps_the_text_exactly()
{
    calculator_window& w = *window;
    // From code units: a leading byte order mark and a NUL are text like any other.
    const QString typed = QString(QChar(0xFEFF)) + QChar(u'1') + QChar(0) + QChar(0xa0);
    w.e->setText(typed); // as if typed
    press(w, "2");
    QCOMPARE(w.e->text(), typed + "2");
    // The window's display as the handlers see it rewrites the whole text, through UTF-8.
    button_click(w.calc, 3);
    QCOMPARE(w.e->text(), typed + "23");
}

// A long display's copies made for the presses go back once the window has been idle a moment:
// the press after that still reads the whole text. A press that fails on a text that is no
// number leaves the text's UTF-8 copy made, which the digits after it extend.
void window_test::press_after_the_window_went_idle_reads_the_whole_text_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("number");
    QTest::newRow("a number") << QString(70'000, '3') << true;
    QTest::newRow("no number, read by a press first") << QString(70'000, '3') + 'x' << false;
}

void window_test::press_after_the_window_went_idle_reads_the_whole_text()
{
    QFETCH(QString, text);
    QFETCH(bool, number);
    calculator_window& w = *window;
    w.e->setText(text); // as if pasted
    if (!number) {
        captured_stderr err;
        press(w, "+");
        QVERIFY(!w.calc.operation);
        QVERIFY(!err.text.str().empty());
    }
    press(w, "1");
    QTest::qWait(1500);
    press(w, "2");
    QCOMPARE(w.e->text(), text + "12");
    captured_stderr err;
    press(w, "+");
    if (number) {
        QCOMPARE(w.calc.operation, operation_name::add);
        QVERIFY2(err.text.str().empty(), err.text.str().c_str());
    } else {
        QCOMPARE(w.e->text(), text + "12");
        QVERIFY2(!w.calc.operation, "a text that is no number was read as one");
        QVERIFY(!err.text.str().empty());
    }
}

// A reading ahead runs at the lowest priority, which a busy machine may leave waiting for any
// length of time: a press that comes before it is done reads the text itself, to the same
// number, and one that comes after takes the number read.
void window_test::press_reads_a_text_whose_reading_ahead_is_not_done()
{
    std::promise<read_result> never; // a reading still under way at the end of the test
    text_display typed(QString(" -1_234 "));
    typed.read_ahead = never.get_future().share();
    calculator_state calc{typed};
    button_multiply(calc);
    QCOMPARE(calc.first_num, mpz_class(-1234));
    QCOMPARE(calc.operation, operation_name::multiply);
    QVERIFY(typed.shown.isEmpty());

    std::promise<read_result> not_a_number;
    text_display other(QString("1.5"));
    other.read_ahead = not_a_number.get_future().share();
    calculator_state failing{other};
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, button_plus(failing));
    QCOMPARE(other.shown, QString("1.5"));

    std::promise<read_result> done;
    const mpz_class number("98765432109876543210");
    done.set_value(shared_number(number));
    text_display read(QString("98765432109876543210"));
    read.read_ahead = done.get_future().share();
    calculator_state pending{read, shared_number(mpz_class(-1234)), operation_name::multiply};
    button_equal(pending);
    QCOMPARE(read.held->value(), mpz_class(number * -1234));
}

void window_test::long_press_keeps_the_window_live_and_input_in_order()
{
    calculator_window& w = *window;
    // Long enough to take a while even without printing its product.
    constexpr qsizetype length = 4'000'000;
    pend_square_of_nines(w, length);

    // Clicks that reach the window while "=" is still at work.
    window_live live(w, 60, [&] {
        click_later(w, "Clear");
        button(w, "4")->click(); // as a screen reader's action presses it
        click_later(w, "2");
    });
    press(w, "=");
    QVERIFY2(live.paints > 0, "the field was not painted while the press ran");
    QVERIFY(live.busy_cursor);
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    // (10^N - 1)^2 was shown; the held clicks come after it, in the order they were made.
    QTRY_COMPARE(w.e->size(), qsizetype(2));
    QCOMPARE(w.e->text(), QString("42"));
    QCOMPARE(w.calc.first_num, mpz_class(std::string(length, '9')));
    QCOMPARE(w.calc.operation, operation_name::multiply);
    press(w, "=");
    QCOMPARE(w.e->text(), "41" + QString(length - 2, '9') + "58");
}

// Keys held while a press works go, once it is done, where the input before them moved the
// focus: a Tab, or a click on the field.
void window_test::press_with_one_long_operand_keeps_the_window_live_data()
{
    QTest::addColumn<int>("stored");  // digits of the nines stored, or none
    QTest::addColumn<int>("display"); // digits of the nines the press is made on
    QTest::addColumn<QString>("label");
    // The display read as the number to store, nothing stored before.
    QTest::newRow("* on 2*10^7 digits") << 0 << 20'000'000 << "*";
    // A display short enough to be read at once, by a long stored number.
    QTest::newRow("= on 2^17 digits by 5*10^7") << 50'000'000 << (1 << 17) << "=";
}

// Long work when either operand is long, the other short: the field is painted meanwhile, the
// busy cursor shown.
void window_test::press_with_one_long_operand_keeps_the_window_live()
{
    QFETCH(int, stored);
    QFETCH(int, display);
    QFETCH(QString, label);
    calculator_window& w = *window;
    if (stored > 0) {
        mpz_class nines;
        mpz_ui_pow_ui(nines.get_mpz_t(), 10, stored);
        w.calc.first_num = shared_number(mpz_class(nines - 1));
        w.calc.operation = operation_name::multiply;
    }
    w.e->setText(QString(display, '9'));
    window_live live(w, 1);
    press(w, label);
    QVERIFY2(live.busy_cursor, "the press held the window until it was done");
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
}

void window_test::held_keys_go_where_the_focus_went()
{
    calculator_window& w = *window;
    w.root.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w.root));
    QWindow* platform = w.root.windowHandle();
    const auto keys_meanwhile = [&] {
        QTest::keyClick(platform, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(platform, Qt::Key_7);
    };
    pend_square_of_nines(w, 1'500'000);
    button(w, "=")->setFocus();
    window_live tab(w, 30, [&] {
        QTest::keyClick(platform, Qt::Key_Tab); // from "=" to the field
        keys_meanwhile();
    });
    button(w, "=")->click();
    QTRY_COMPARE(w.e->text(), QString("7"));

    pend_square_of_nines(w, 1'500'000);
    button(w, "=")->setFocus();
    window_live click(w, 30, [&] {
        QTest::mouseClick(platform, Qt::LeftButton, {}, w.e->geometry().center());
        keys_meanwhile();
    });
    button(w, "=")->click();
    QTRY_COMPARE(w.e->text(), QString("7"));
}

void window_test::first_edit_of_a_long_result_keeps_the_window_live()
{
    calculator_window& w = *window;
    // A product of four million digits, shown as its number and never printed.
    pend_square_of_nines(w, 2'000'000);
    press(w, "=");
    QVERIFY(w.e->number());
    const mpz_class product = w.e->number()->value();

    // Backspace turns the number into its text, which takes a while to print; input that comes
    // meanwhile waits, and a press too.
    window_live live(w, 30, [&] {
        button(w, "4")->click(); // as a screen reader's action presses it
        click_later(w, "2");
    });
    QTest::keyClick(w.e, Qt::Key_Backspace);
    QVERIFY2(live.paints > 0, "the field was not painted while the text was printed");
    QVERIFY(live.busy_cursor);
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    QVERIFY(!w.e->number());
    const QString edited = QString::fromStdString(product.get_str()).chopped(1);
    QTRY_COMPARE(w.e->size(), edited.size() + 2);
    QCOMPARE(w.e->text(), edited + "42");
}

void window_test::middle_of_a_long_result_comes_into_view_with_the_window_live()
{
    calculator_window& w = *window;
    // (10^N - 1)^2, shown as its number.
    constexpr qsizetype length = 4'000'000;
    pend_square_of_nines(w, length);
    press(w, "=");
    QVERIFY(w.e->number());

    // The digits around the middle take a division of the whole number to make.
    window_live live(w, 20);
    w.e->setCursorPosition(length + 1000); // as a screen reader moves the caret
    QVERIFY2(live.paints > 0, "the field was not painted while the digits were made");
    QVERIFY(live.busy_cursor);
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    QCOMPARE(w.e->cursorPosition(), length + 1000);
    QVERIFY(w.e->number()); // made in view, never printed
    QCOMPARE(w.e->mid(length - 4, 8), QString("99980000"));
    QCOMPARE(w.e->mid(2 * length - 3, 3), QString("001"));
    // Read elsewhere, as a screen reader reads text at an offset.
    QCOMPARE(w.e->mid(length / 2, 6), QString(6, '9'));
    QVERIFY(w.e->number());
}

void window_test::copied_long_result_is_served_with_the_window_live()
{
    calculator_window& w = *window;
    pend_square_of_nines(w, 2'000'000);
    press(w, "=");
    QVERIFY(w.e->number());
    const mpz_class product = w.e->number()->value();
    w.e->selectAll();
    w.e->copy();
    // Asked for at once, before its digits are made: the window paints and holds input while
    // they are, and the field still holds the number.
    window_live live(w, 30, [&] { click_later(w, "Clear"); });
    const QString copied = QGuiApplication::clipboard()->text();
    QVERIFY2(live.paints > 0, "the field was not painted while the copy was made");
    QVERIFY(live.busy_cursor);
    QVERIFY(copied == QString::fromStdString(product.get_str()));
    QTRY_VERIFY(w.e->text().isEmpty()); // the click held meanwhile, carried out
    // The primary selection shares the digits made for the copy.
    if (QGuiApplication::clipboard()->supportsSelection())
        QVERIFY(QGuiApplication::clipboard()->text(QClipboard::Selection) == copied);
}

QTEST_MAIN(window_test)
#include "window_test.moc"
