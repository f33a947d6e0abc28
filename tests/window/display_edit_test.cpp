// The display field against the platform's line edit: the same keys, clicks and clipboard use
// on both must leave the same text, cursor, selection and undo history. Then what only the
// display field has to do: stay cheap with long texts, keep text exactly, talk to screen readers.
#include "window/display_edit.h"

#include <QAccessible>
#include <QAccessibleEditableTextInterface>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include <memory>

namespace {

const QString border = "%1 { border: 5px inset palette(mid); }";

// One step, on either widget: "keys:Ctrl+Shift+Left", "type:text", "std:Undo" (a standard key),
// "paste:text" (through the clipboard), "click:N", "shift-click:N", "double:N", "middle:N"
// (at the character boundary N of the current text), "drag:N:M", "compose:text" and
// "commit:text" (from an input method).
template <typename Field>
void step(Field* field, const QString& what)
{
    const QString verb = what.section(':', 0, 0);
    const QString argument = what.section(':', 1);
    // Just right of the boundary before character N; the text is short and starts at the left.
    const auto at = [field](int n) {
        const int x = 5 + 2 + field->fontMetrics().horizontalAdvance(field->text().left(n)) + 1;
        return QPoint(x, field->height() / 2);
    };
    if (verb == "keys") {
        const QKeyCombination key = QKeySequence::fromString(argument)[0];
        QTest::keyClick(field, key.key(), key.keyboardModifiers());
    } else if (verb == "type") {
        QTest::keyClicks(field, argument);
    } else if (verb == "std") {
        static const QHash<QString, QKeySequence::StandardKey> keys = {
            {"Undo", QKeySequence::Undo},   {"Redo", QKeySequence::Redo},
            {"Copy", QKeySequence::Copy},   {"Cut", QKeySequence::Cut},
            {"Paste", QKeySequence::Paste}, {"SelectAll", QKeySequence::SelectAll},
        };
        QTest::keySequence(field, QKeySequence(keys.value(argument)));
    } else if (verb == "paste") {
        QGuiApplication::clipboard()->setText(argument);
        QTest::keySequence(field, QKeySequence(QKeySequence::Paste));
    } else if (verb == "click") {
        QTest::mouseClick(field, Qt::LeftButton, {}, at(argument.toInt()));
    } else if (verb == "shift-click") {
        QTest::mouseClick(field, Qt::LeftButton, Qt::ShiftModifier, at(argument.toInt()));
    } else if (verb == "double") {
        QTest::mouseDClick(field, Qt::LeftButton, {}, at(argument.toInt()));
    } else if (verb == "middle") {
        QTest::mouseClick(field, Qt::MiddleButton, {}, at(argument.toInt()));
    } else if (verb == "compose") { // an input method's text still being composed
        QInputMethodEvent event(argument, {});
        QApplication::sendEvent(field, &event);
    } else if (verb == "commit") { // and the text it settles on
        QInputMethodEvent event;
        event.setCommitString(argument);
        QApplication::sendEvent(field, &event);
    } else if (verb == "drag") {
        const QPoint from = at(what.section(':', 1, 1).toInt());
        const QPoint to = at(what.section(':', 2, 2).toInt());
        QTest::mousePress(field, Qt::LeftButton, {}, from);
        QMouseEvent move(QEvent::MouseMove, to, field->mapToGlobal(to), Qt::NoButton,
                         Qt::LeftButton, {});
        QApplication::sendEvent(field, &move);
        QTest::mouseRelease(field, Qt::LeftButton, {}, to);
    } else {
        QFAIL(qPrintable("no step " + what));
    }
}

template <typename Field>
QString state(const Field* field)
{
    return QString("text \"%1\" cursor %2 selection %3 \"%4\" undo %5 redo %6")
        .arg(field->text())
        .arg(field->cursorPosition())
        .arg(field->selectionStart())
        .arg(field->selectedText())
        .arg(field->isUndoAvailable())
        .arg(field->isRedoAvailable());
}

// The two fields side by side in one window, the same size, font and border.
struct both_fields {
    QWidget window;
    QLineEdit* line = new QLineEdit(&window);
    display_edit* ours = new display_edit(&window);

    both_fields()
    {
        line->setMaxLength(std::numeric_limits<int>::max());
        line->setStyleSheet(border.arg("QLineEdit"));
        ours->setStyleSheet(border.arg("display_edit"));
        for (QWidget* field : {static_cast<QWidget*>(line), static_cast<QWidget*>(ours)})
            field->setFixedSize(400, line->sizeHint().height());
        ours->move(0, 60);
        window.show();
    }
};

} // namespace

class display_edit_test : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void same_as_line_edit_data();
    void same_as_line_edit();
    void same_size_as_line_edit();
    void program_rewrite_leaves_no_history();
    void text_is_kept_exactly();
    void long_text_keeps_cursor_in_view();
    void moves_and_edits_in_a_long_text();
    void context_menu_offers_the_standard_entries();
    void screen_reader_sees_one_editable_line();
    void screen_reader_hears_changes();
};

void display_edit_test::initTestCase()
{
    QApplication::setFont(QFont("DejaVu Sans", 10));
}

void display_edit_test::same_as_line_edit_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QStringList>("steps");
    const auto row = [](const QString& start, const QStringList& steps) {
        QTest::addRow("%s | %s", qPrintable(start), qPrintable(steps.join(' '))) << start << steps;
    };
    row("", {"type:12345", "keys:Left", "keys:Left", "type:9"});
    row("12345", {"keys:Home", "keys:Shift+Right", "keys:Shift+Right", "type:x"});
    row("12345", {"keys:Shift+Left", "keys:Shift+Left", "keys:Right"});
    row("12345", {"keys:Shift+Left", "keys:Shift+Left", "keys:Left", "keys:Shift+End"});
    row("hello world, foo", {"keys:Ctrl+Left", "keys:Ctrl+Left", "keys:Ctrl+Shift+Right",
                             "keys:Delete", "keys:Ctrl+Right", "keys:Ctrl+Right"});
    row("a-b.c  d__e 1_000",
        {"keys:Home", "keys:Ctrl+Right", "keys:Ctrl+Right", "keys:Ctrl+Right", "keys:Ctrl+Right",
         "keys:Ctrl+Right", "keys:Ctrl+Shift+Left", "keys:Ctrl+Shift+Left"});
    row("alpha beta gamma",
        {"keys:Ctrl+Backspace", "keys:Home", "keys:Ctrl+Delete", "std:Undo", "std:Undo"});
    row("", {"type:abc", "keys:Backspace", "type:d", "std:Undo", "std:Undo", "std:Redo", "std:Undo",
             "std:Undo", "std:Redo", "std:Redo", "std:Redo"});
    row("12345", {"keys:Home", "keys:Delete", "keys:Delete", "keys:End", "keys:Backspace",
                  "std:Undo", "std:Undo", "std:Redo"});
    row("ab", {"type:c", "std:SelectAll", "type:x", "type:y", "std:Undo", "std:Undo", "std:Redo"});
    row("ab", {"std:SelectAll", "keys:Backspace", "type:z", "std:Undo", "std:Redo"});
    row("12", {"paste:345", "type:6", "std:Undo", "std:Undo"});
    row("12345", {"keys:Shift+Home", "std:Cut", "type:0", "std:Paste", "std:Undo"});
    row("12345", {"keys:Left", "keys:Shift+Left", "std:Copy", "keys:End", "std:Paste"});
    row("0123456789", {"click:3", "type:x", "shift-click:8", "keys:Backspace", "std:Undo"});
    row("12 345 678", {"double:5", "type:9"});
    row("12 345 678", {"double:1", "keys:Shift+Right"});
    row("12 345 678", {"double:5", "click:5"});
    row("0123456789", {"drag:2:6", "type:y", "drag:8:1"});
    // The X11 selection: what a drag selects, a middle click pastes (where there is one).
    row("0123456789", {"drag:2:5", "middle:9", "std:Undo"});
    row(QString::fromUtf8("a\U0001F600b"), {"keys:Left", "keys:Left", "keys:Backspace", "keys:Home",
                                            "keys:Shift+Right", "keys:Shift+Right"});
    row(QString::fromUtf8("xe\u0301y"), {"keys:Left", "keys:Left", "keys:Left", "keys:Delete",
                                         "std:Undo", "keys:End", "keys:Backspace"});
    row(QString::fromUtf8("\u05e9\u05dc\u05d5\u05dd 123"),
        {"keys:Home", "keys:Left", "keys:Left", "keys:Shift+Left", "keys:Right", "keys:Ctrl+Left",
         "keys:Ctrl+Right"});
    row(" 12 ", {"keys:Home", "type:-", "keys:End", "keys:Shift+Home", "type:7"});
    row("12", {"keys:Left", "compose:\u0663", "commit:\u0663\u0664", "std:Undo"});
    row("12", {"std:SelectAll", "compose:x", "commit:5", "keys:Backspace"});
}

void display_edit_test::same_as_line_edit()
{
    QFETCH(QString, start);
    QFETCH(QStringList, steps);
    both_fields fields;
    fields.line->setText(start);
    fields.ours->setText(start);
    QCOMPARE(state(fields.ours), state(fields.line));
    // Neither takes the focus, which would deselect the other's text.
    for (const QString& what : steps) {
        step(fields.line, what);
        step(fields.ours, what);
        QVERIFY2(state(fields.ours) == state(fields.line),
                 qPrintable(what + ": ours " + state(fields.ours) + ", line edit "
                            + state(fields.line)));
    }
}

void display_edit_test::same_size_as_line_edit()
{
    QLineEdit line;
    display_edit ours;
    line.setStyleSheet(border.arg("QLineEdit"));
    ours.setStyleSheet(border.arg("display_edit"));
    QCOMPARE(ours.sizeHint(), line.sizeHint());
    QCOMPARE(ours.minimumSizeHint(), line.minimumSizeHint());
}

void display_edit_test::program_rewrite_leaves_no_history()
{
    display_edit field;
    field.show();
    field.setFocus();
    QTest::keyClicks(&field, "12");
    QVERIFY(field.isUndoAvailable());
    field.setText("345");
    QVERIFY(!field.isUndoAvailable());
    QCOMPARE(field.cursorPosition(), 3);
    QVERIFY(!field.hasSelectedText());
}

void display_edit_test::text_is_kept_exactly()
{
    display_edit field;
    const QString odd = QString::fromUtf8("\uFEFF1\u00002\r\n3\u200B");
    field.setText(odd);
    QCOMPARE(field.text(), odd);
    field.show();
    field.setFocus();
    QTest::keyClick(&field, Qt::Key_End);
    QTest::keyClicks(&field, "4");
    QCOMPARE(field.text(), odd + "4");
}

void display_edit_test::long_text_keeps_cursor_in_view()
{
    display_edit field;
    field.setFixedWidth(300);
    field.show();
    QVERIFY(QTest::qWaitForWindowExposed(&field));
    field.setFocus();
    const QString digits = QString(1'000'000, '7') + "123";
    field.setText(digits);
    QVERIFY(field.rect().contains(field.cursorRect().center()));
    // The end is shown at the right edge, the last digit readable.
    const int digit = field.fontMetrics().horizontalAdvance(QLatin1Char('3'));
    QCOMPARE(field.positionAt(field.cursorRect().center() - QPoint(digit * 3 / 4, 0)),
             digits.size() - 1);
    QTest::keyClick(&field, Qt::Key_Home);
    QVERIFY(field.rect().contains(field.cursorRect().center()));
    QCOMPARE(field.positionAt(field.cursorRect().center() + QPoint(1, 0)), 0);
    QCOMPARE(field.positionAt(field.cursorRect().center() + QPoint(digit * 3 / 4, 0)), 1);
    QTest::keyClick(&field, Qt::Key_End);
    QCOMPARE(field.cursorPosition(), digits.size());
    QVERIFY(field.rect().contains(field.cursorRect().center()));
    // A short text after a long one starts at the left again.
    field.setText("5");
    QCOMPARE(field.positionAt(field.cursorRect().center() - QPoint(digit * 3 / 4, 0)), 0);
    QVERIFY(!field.grab().isNull());
}

void display_edit_test::moves_and_edits_in_a_long_text()
{
    display_edit field;
    field.show();
    field.setFocus();
    const QString number = QString(500'000, '1') + " " + QString(500'000, '2');
    field.setText(number);
    QTest::keyClick(&field, Qt::Key_Home);
    QTest::keyClick(&field, Qt::Key_Right, Qt::ControlModifier);
    QCOMPARE(field.cursorPosition(), 500'001);
    QTest::keyClick(&field, Qt::Key_Backspace);
    QCOMPARE(field.text(), QString(500'000, '1') + QString(500'000, '2'));
    field.selectAll();
    QTest::keyClicks(&field, "9");
    QCOMPARE(field.text(), QString("9"));
    QTest::keySequence(&field, QKeySequence::Undo);
    QCOMPARE(field.text().size(), 1'000'000);
    QVERIFY(field.hasSelectedText());
}

void display_edit_test::context_menu_offers_the_standard_entries()
{
    QLineEdit line;
    display_edit ours;
    for (const QString& text : {QString(), QString("123")}) {
        line.setText(text);
        ours.setText(text);
        line.selectAll();
        ours.selectAll();
        std::unique_ptr<QMenu> theirs(line.createStandardContextMenu());
        std::unique_ptr<QMenu> mine(ours.createStandardContextMenu());
        const QList<QAction*> expected = theirs->actions();
        const QList<QAction*> actual = mine->actions();
        QCOMPARE(actual.size(), expected.size());
        for (int i = 0; i < expected.size(); ++i) {
            QCOMPARE(actual[i]->text(), expected[i]->text());
            QCOMPARE(actual[i]->isSeparator(), expected[i]->isSeparator());
            QCOMPARE(actual[i]->isEnabled(), expected[i]->isEnabled());
        }
    }
}

void display_edit_test::screen_reader_sees_one_editable_line()
{
    display_edit field;
    field.setAccessibleName("display");
    field.setText("12345");
    field.setCursorPosition(2);
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(&field);
    QVERIFY(reader);
    QCOMPARE(reader->role(), QAccessible::EditableText);
    QCOMPARE(reader->text(QAccessible::Name), QString("display"));
    QCOMPARE(reader->text(QAccessible::Value), QString("12345"));
    QVERIFY(reader->state().editable);
    QAccessibleTextInterface* text = reader->textInterface();
    QVERIFY(text);
    QCOMPARE(text->characterCount(), 5);
    QCOMPARE(text->cursorPosition(), 2);
    QCOMPARE(text->text(1, 3), QString("23"));
    text->setSelection(0, 1, 4);
    QCOMPARE(field.selectedText(), QString("234"));
    reader->editableTextInterface()->replaceText(0, 2, "9");
    QCOMPARE(field.text(), QString("9345"));
    QVERIFY(field.isUndoAvailable());
}

namespace {
std::vector<std::unique_ptr<QAccessibleEvent>>* heard = nullptr;

void remember(QAccessibleEvent* event)
{
    if (!heard)
        return;
    if (event->type() == QAccessible::TextInserted) {
        auto* e = static_cast<QAccessibleTextInsertEvent*>(event);
        heard->push_back(std::make_unique<QAccessibleTextInsertEvent>(
            e->object(), e->changePosition(), e->textInserted()));
    } else if (event->type() == QAccessible::TextRemoved) {
        auto* e = static_cast<QAccessibleTextRemoveEvent*>(event);
        heard->push_back(std::make_unique<QAccessibleTextRemoveEvent>(
            e->object(), e->changePosition(), e->textRemoved()));
    } else if (event->type() == QAccessible::TextCaretMoved) {
        auto* e = static_cast<QAccessibleTextCursorEvent*>(event);
        heard->push_back(
            std::make_unique<QAccessibleTextCursorEvent>(e->object(), e->cursorPosition()));
    }
}
} // namespace

void display_edit_test::screen_reader_hears_changes()
{
    std::vector<std::unique_ptr<QAccessibleEvent>> events;
    heard = &events;
    display_edit field;
    field.show();
    // Accessibility comes on when the platform finds a screen reader's bus.
    if (QGuiApplication::platformName() == "offscreen"
        || !QTest::qWaitFor([] { return QAccessible::isActive(); }, 3000))
        QSKIP("no accessibility bus here");
    QAccessible::installUpdateHandler(remember);
    field.setFocus();
    QTest::keyClicks(&field, "7");
    QTest::keyClick(&field, Qt::Key_Left);
    QTest::keyClick(&field, Qt::Key_Delete);
    // The program's rewrite of a long display is told as what differs: here, one digit more.
    field.setText(QString(100'000, '5'));
    field.setText(QString(100'000, '5') + "8");
    QAccessible::installUpdateHandler(nullptr);
    heard = nullptr;

    QStringList said;
    for (const auto& event : events) {
        if (event->type() == QAccessible::TextInserted)
            said << "insert "
                        + static_cast<QAccessibleTextInsertEvent*>(event.get())->textInserted();
        else if (event->type() == QAccessible::TextRemoved)
            said << "remove "
                        + static_cast<QAccessibleTextRemoveEvent*>(event.get())->textRemoved();
        else
            said << QString("caret %1")
                        .arg(static_cast<QAccessibleTextCursorEvent*>(event.get())
                                 ->cursorPosition());
    }
    QCOMPARE(said.mid(0, 4), QStringList({"insert 7", "caret 1", "caret 0", "remove 7"}));
    QCOMPARE(said.mid(5), QStringList({"caret 100000", "insert 8", "caret 100001"}));
}

QTEST_MAIN(display_edit_test)
#include "display_edit_test.moc"
