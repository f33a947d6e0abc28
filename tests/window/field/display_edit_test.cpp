// The display field against the platform's line edit: the same keys, clicks and clipboard use
// on both must leave the same text, cursor, selection and undo history. Then what only the
// display field has to do: stay cheap with long texts, keep text exactly, talk to screen readers.
#include "logic/numbers/number_digits.h"
#include "window/field/display_edit.h"

#include <QAccessible>
#include <QAccessibleEditableTextInterface>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

#include <memory>
#include <type_traits>

using namespace Qt::StringLiterals;

namespace {

const QString border = "%1 { border: 5px inset palette(mid); }";

// One step, on either widget: "keys:Ctrl+Shift+Left", "type:text", "std:Undo" (a standard key),
// "paste:text" (through the clipboard), "click:N", "shift-click:N", "double:N", "middle:N"
// (at the character boundary N of the current text), "primary:text", "drag:N:M", "compose:text" and
// "commit:text" (from an input method), "ime:text" (both), "select:S:L" (setSelection, as a screen
// reader sets it), "imselect:S:L" (a selection set by an input method), "triple:N" (a double
// click and a click), "direction:rtl" or "direction:ltr" (the layout's), "number:N" (the
// program's result N, held by the field as its number and by the line edit as its text) and
// "append:text" (the program's rewrite to the text followed by that: appended in place by the
// field, set whole on the line edit).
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
    } else if (verb == "type") { // each character as a key that types it
        for (const QChar c : argument) {
            QKeyEvent press(QEvent::KeyPress, c.unicode() < 0x80 ? c.toUpper().unicode() : 0,
                            Qt::NoModifier, QString(c));
            QKeyEvent release(QEvent::KeyRelease, press.key(), Qt::NoModifier, QString(c));
            QApplication::sendEvent(field, &press);
            QApplication::sendEvent(field, &release);
        }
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
    } else if (verb == "triple") {
        QTest::mouseDClick(field, Qt::LeftButton, {}, at(argument.toInt()));
        QTest::mouseClick(field, Qt::LeftButton, {}, at(argument.toInt()));
    } else if (verb == "primary") { // the X11 selection, as another program sets it
        QGuiApplication::clipboard()->setText(argument, QClipboard::Selection);
    } else if (verb == "middle") {
        QTest::mouseClick(field, Qt::MiddleButton, {}, at(argument.toInt()));
    } else if (verb == "compose") { // an input method's text still being composed
        QInputMethodEvent event(argument, {});
        QApplication::sendEvent(field, &event);
    } else if (verb == "commit") { // and the text it settles on
        QInputMethodEvent event;
        event.setCommitString(argument);
        QApplication::sendEvent(field, &event);
    } else if (verb == "ime") { // both, as an input method composes and settles
        step(field, "compose:" + argument);
        step(field, "commit:" + argument);
    } else if (verb == "select") { // from a start in the text: the line edit ignores any other
        const int start = std::min<int>(what.section(':', 1, 1).toInt(), field->text().size());
        field->setSelection(start, what.section(':', 2, 2).toInt());
    } else if (verb == "imselect") {
        const QList<QInputMethodEvent::Attribute> selection = {{QInputMethodEvent::Selection,
                                                                what.section(':', 1, 1).toInt(),
                                                                what.section(':', 2, 2).toInt()}};
        QInputMethodEvent event(QString(), selection);
        QApplication::sendEvent(field, &event);
    } else if (verb == "direction") {
        field->setLayoutDirection(argument == "rtl" ? Qt::RightToLeft : Qt::LeftToRight);
    } else if (verb == "number") {
        if constexpr (std::is_same_v<Field, display_edit>)
            field->setNumber(
                std::make_shared<const number_digits>(mpz_class(argument.toStdString())));
        else
            field->setText(argument);
    } else if (verb == "append") {
        if constexpr (std::is_same_v<Field, display_edit>)
            field->appendText(argument);
        else
            field->setText(field->text() + argument);
    } else if (verb == "drop") { // text dragged from another program, dropped at N
        QMimeData data;
        data.setText(what.section(':', 2));
        const QPoint point = at(what.section(':', 1, 1).toInt());
        QDragEnterEvent enter(point, Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(field, &enter);
        QDropEvent drop(point, Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(field, &drop);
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
        // The line edit's redo of a deleted selection leaves it with a selected text but no
        // selection start, which the field does not copy.
        .arg(field->selectionStart() < 0 ? QString() : field->selectedText())
        .arg(field->isUndoAvailable())
        .arg(field->isRedoAvailable());
}

// What a step left on the clipboard and, where there is one, on the X11 selection.
QString clipboards()
{
    const QClipboard* clipboard = QGuiApplication::clipboard();
    QString held = QString(" clipboard \"%1\"").arg(clipboard->text(QClipboard::Clipboard));
    if (clipboard->supportsSelection())
        held += QString(" selection \"%1\"").arg(clipboard->text(QClipboard::Selection));
    return held;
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
        for (QWidget* field : {static_cast<QWidget*>(line), static_cast<QWidget*>(ours)}) {
            field->setFixedSize(400, line->sizeHint().height());
            field->setFocusPolicy(Qt::NoFocus);
        }
        ours->move(0, 60);
        // Neither takes the focus, which would deselect the other's text; both are shown and
        // paint.
        window.show();
        [&] { QVERIFY(QTest::qWaitForWindowExposed(&window)); }();
    }

    // One step on each field, from the same clipboards: what each field puts there is part of
    // what must match. Returns what differs, or nothing.
    QString compare(const QString& what)
    {
        QClipboard* clipboard = QGuiApplication::clipboard();
        const QString held = clipboard->text(QClipboard::Clipboard);
        const QString selected = clipboard->text(QClipboard::Selection);
        // Each painted after its step, as on screen: the line edit scrolls when it paints.
        step(line, what);
        line->repaint();
        const QString theirs = state(line) + clipboards();
        clipboard->setText(held, QClipboard::Clipboard);
        if (clipboard->supportsSelection())
            clipboard->setText(selected, QClipboard::Selection);
        step(ours, what);
        ours->repaint();
        const QString mine = state(ours) + clipboards();
        if (mine == theirs)
            return {};
        return what + ": ours " + mine + ", line edit " + theirs;
    }

    // The start text, then the steps; what differs first, or nothing. For fields just made:
    // setText leaves an input method's text in a line edit.
    // With as_number, the field is given the start's number instead of its text.
    QString run(const QString& start, const QStringList& steps, bool as_number = false)
    {
        line->setText(start);
        if (as_number)
            ours->setNumber(std::make_shared<const number_digits>(mpz_class(start.toStdString())));
        else
            ours->setText(start);
        window.repaint();
        if (state(ours) != state(line))
            return "start: ours " + state(ours) + ", line edit " + state(line);
        for (const QString& what : steps) {
            if (QString differs = compare(what); !differs.isEmpty())
                return differs;
        }
        return {};
    }
};

// The text whole_form gives for some number.
bool is_number_form(const QString& text)
{
    static const QRegularExpression form("^(0|-?[1-9][0-9]*)$");
    return form.match(text).hasMatch();
}

// Short texts of the characters that a display can hold and that edit differently: digits,
// letters, spaces, punctuation, combining marks, surrogate pairs and right-to-left letters.
QString random_text(QRandomGenerator& random, int most, bool typed)
{
    static const QStringList typable = {"0", "1",      "7",      "9",      "a",     "Z",
                                        " ", " ",      "+",      "-",      ".",     "_",
                                        ",", "\u0301", "\u05d0", "\u05e9", "\u0663"};
    static const QStringList pasted = typable + QStringList{"\U0001F600", "e\u0301", "\u200d"};
    const QStringList& alphabet = typed ? typable : pasted;
    QString text;
    for (int n = random.bounded(1, most + 1); n > 0; --n)
        text += alphabet[random.bounded(alphabet.size())];
    return text;
}

QString random_step(QRandomGenerator& random, qsizetype size)
{
    static const QStringList keys = {
        "Left",      "Right",      "Shift+Left",      "Shift+Right",
        "Home",      "End",        "Shift+Home",      "Shift+End",
        "Ctrl+Left", "Ctrl+Right", "Ctrl+Shift+Left", "Ctrl+Shift+Right",
        "Backspace", "Delete",     "Ctrl+Backspace",  "Ctrl+Delete"};
    static const QStringList standard = {"Undo", "Redo", "Copy", "Cut", "Paste", "SelectAll"};
    const auto position = [&] { return QString::number(random.bounded(int(size) + 1)); };
    switch (random.bounded(14)) {
    case 0:
    case 1:
    case 2:
    case 3:
        return "keys:" + keys[random.bounded(keys.size())];
    case 4:
    case 5:
        return "type:" + random_text(random, 3, true);
    case 6:
    case 7:
        return "std:" + standard[random.bounded(standard.size())];
    case 8:
        return "paste:" + random_text(random, 4, false);
    case 9: {
        static const QStringList clicks = {"click", "shift-click", "double", "triple", "middle"};
        return clicks[random.bounded(clicks.size())] + ":" + position();
    }
    case 10:
        return random.bounded(3) ? "drag:" + position() + ":" + position()
                                 : "drop:" + position() + ":" + random_text(random, 3, false);
    case 11:
        // Keys and clicks reach an input method while it composes, not the field.
        return (random.bounded(2) ? "ime:" : "commit:") + random_text(random, 2, false);
    case 12:
        return "select:" + position() + ":" + QString::number(random.bounded(-3, int(size) + 3));
    default:
        return "imselect:" + QString::number(random.bounded(int(size) + 3)) + ":"
               + QString::number(random.bounded(-3, int(size) + 3));
    }
}

} // namespace

class display_edit_test : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void same_as_line_edit_data();
    void same_as_line_edit();
    void random_steps_as_line_edit();
    void same_size_as_line_edit();
    void paints_as_line_edit_data();
    void paints_as_line_edit();
    void long_text_paints_where_the_model_says();
    void program_rewrite_leaves_no_history();
    void text_is_kept_exactly();
    void long_text_keeps_cursor_in_view();
    void moves_and_edits_in_a_long_text();
    void input_methods_see_a_bounded_part_around_the_cursor_data();
    void input_methods_see_a_bounded_part_around_the_cursor();
    void context_menu_offers_the_standard_entries();
    void screen_reader_sees_one_editable_line();
    void number_reads_as_its_text_at_any_offsets();
    void copies_hold_each_stretch_of_a_number_data();
    void copies_hold_each_stretch_of_a_number();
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
    // Selecting all ends the undo step under way.
    row("ab", {"type:c", "std:SelectAll", "keys:Right", "type:d", "std:Undo"});
    row("12 3", {"type:4", "triple:1", "keys:Right", "type:5", "std:Undo"});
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
    // Right-to-left text is aligned right: a click left of it lands at its end.
    row(u"\u05d0\u05d1\u05d2"_s, {"click:1", "keys:Left", "drag:0:2"});
    // Results, which the field may hold as numbers.
    row("-1234567", {"keys:Home", "keys:Ctrl+Right", "keys:Ctrl+Shift+Right", "std:Copy",
                     "keys:Ctrl+Left", "keys:Shift+End", "std:Cut", "std:Undo"});
    row("9876543210", {"double:4", "std:Copy", "keys:End", "type:5", "std:Undo", "std:Redo"});
    row("-42", {"triple:1", "std:Copy", "keys:Left", "keys:Right", "keys:Backspace", "std:Paste",
                "std:Undo"});
    row("0", {"keys:Home", "type:7", "keys:End", "keys:Ctrl+Backspace", "std:Undo"});
    row("123456", {"click:3", "shift-click:5", "keys:Delete", "keys:End", "keys:Shift+Left",
                   "keys:Ctrl+Delete", "keys:Ctrl+Shift+Left", "keys:Ctrl+Backspace"});
    row("-7", {"keys:Home", "keys:Ctrl+Delete", "std:Undo", "keys:End", "keys:Ctrl+Backspace"});
    row("12345", {"drop:2:67", "type:8", "std:Undo", "keys:Shift+Home", "drop:4:-", "std:Undo"});
    row("12345", {"keys:Shift+Home", "drop:5:9 9", "std:Undo", "std:Redo"});
    row("+12 34", {"keys:Home", "keys:Ctrl+Right", "keys:Ctrl+Right", "keys:Ctrl+Shift+Left"});
    // Selections that reach past the text, as a screen reader or an input method may set them.
    row("12345", {"select:1:99", "keys:Shift+Left", "select:4:-99"});
    row("12345", {"imselect:2:99", "type:6", "imselect:99:0", "type:7", "imselect:99:-2"});
    row(u"a\U0001F600b"_s, {"keys:Left", "keys:Backspace", "std:Undo"});
    row(u"xe\u0301y"_s, {"keys:Home", "keys:Right", "keys:Delete", "std:Undo"});
    for (int n = 0; n <= 10; ++n)
        row("-12 345+678", {"double:" + QString::number(n)});
    // Digits the program appends, as a digit press does: after typing that could be undone, a
    // selection, a cursor away from the end, a number, and nothing.
    row("12", {"type:3", "append:4", "std:Undo", "type:5", "std:Undo", "std:Redo"});
    row("12345", {"keys:Shift+Home", "append:6", "keys:Shift+Left", "append:7", "append:8"});
    row("12345", {"keys:Home", "append:9", "type:0", "keys:Left", "append:1"});
    row("", {"number:-5", "keys:Home", "append:6", "keys:End", "keys:Backspace", "std:Undo"});
    row("", {"append:7", "append:8", "keys:Shift+Home", "std:Copy", "std:Paste", "append:9"});
    // A middle-click paste is an undo step of its own.
    row("", {"primary:\u05d0", "middle:0", "type:9 ", "std:Undo"});
    // Deleting a word with text selected: the line edit of Qt 6.4 moves the selection's far end a
    // word first, that of Qt 6.8 deletes the selection.
    row("", {"type:02Wy", "double:2", "keys:Ctrl+Backspace"});
    row("", {"type:a 2", "keys:Ctrl+Shift+Left", "keys:Ctrl+Delete"});
    row("12 34 56", {"keys:Home", "keys:Shift+Right", "keys:Ctrl+Delete", "keys:End",
                     "keys:Shift+Left", "keys:Ctrl+Backspace"});
    row("a 1 23", {"select:2:-1", "keys:Ctrl+Delete", "select:4:-2", "keys:Ctrl+Delete"});
    row("ab cd ef", {"select:2:2", "keys:Ctrl+Backspace", "keys:End", "keys:Ctrl+Backspace"});
    // A right-to-left layout: a result's digits and sign still run left to right, as any text of
    // weak characters does, and an empty field follows the layout.
    row("-1234567", {"direction:rtl", "keys:End", "keys:Left", "keys:Left", "keys:Shift+Right",
                     "std:Copy", "keys:Home", "keys:Right", "type:9"});
    row("-2", {"direction:rtl", "keys:Shift+Left", "keys:Right", "keys:Backspace", "keys:Left"});
    row("", {"direction:rtl", "type:12", "keys:Left", "type:-"});
}

void display_edit_test::same_as_line_edit()
{
    QFETCH(QString, start);
    QFETCH(QStringList, steps);
    both_fields fields;
    const QString differs = fields.run(start, steps);
    QVERIFY2(differs.isEmpty(), qPrintable(differs));
    // A result's form, held as the number: the same again.
    if (is_number_form(start)) {
        const QString as_number = both_fields().run(start, steps, true);
        QVERIFY2(as_number.isEmpty(), qPrintable("holding the number: " + as_number));
    }
}

// Random texts and steps on both fields. A failure names its seed (DISPLAY_EDIT_SEED runs that
// one alone) and the shortest sequence of its steps that still fails.
void display_edit_test::random_steps_as_line_edit()
{
    const QByteArray only = qgetenv("DISPLAY_EDIT_SEED");
    const quint32 first = only.isEmpty() ? 1 : only.toUInt();
    const quint32 last = only.isEmpty() ? 400 : first;
    constexpr int steps_each = 15;
    const auto run = [](const QString& start, const QStringList& steps) {
        return both_fields().run(start, steps, is_number_form(start));
    };
    for (quint32 seed = first; seed <= last; ++seed) {
        QRandomGenerator random(seed);
        // A quarter start from a result the field holds as a number.
        const int kind = random.bounded(8);
        const QString start =
            kind < 2   ? QString::number(qint64(random.generate64() >> random.bounded(1, 63))
                                         * (kind == 0 ? -1 : 1))
            : kind < 7 ? random_text(random, 8, false)
                       : QString();
        QStringList steps;
        // Positions are drawn for a text of about the length the steps leave.
        qsizetype size = start.size();
        for (int n = 0; n < steps_each; ++n) {
            steps << random_step(random, size);
            size = std::max<qsizetype>(size + random.bounded(-1, 3), 0);
        }
        QString differs = run(start, steps);
        if (differs.isEmpty())
            continue;
        // Leave out every step that the failure does not need.
        for (qsizetype i = steps.size() - 1; i >= 0; --i) {
            QStringList fewer = steps;
            fewer.removeAt(i);
            if (QString still = run(start, fewer); !still.isEmpty()) {
                steps = fewer;
                differs = still;
            }
        }
        QFAIL(qPrintable(QString("seed %1: start \"%2\", steps %3\n%4")
                             .arg(seed)
                             .arg(start, steps.join(' '), differs)));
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

void display_edit_test::paints_as_line_edit_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("steps");
    // Control characters show as spaces, a tab as the line edit lays it out.
    QTest::newRow("control characters")
        << u"1\u00012\t3\u2028\ufffc4\u001f5"_s << QStringList{"keys:Home"};
    QTest::newRow("selection and cursor")
        << u"12 345 \u05d0 6"_s
        << QStringList{"keys:Home", "keys:Right", "keys:Shift+Right", "keys:Shift+Right"};
    QTest::newRow("right to left")
        << u"\u05e9\u05dc\u05d5\u05dd 123"_s << QStringList{"keys:Home", "keys:Shift+Left"};
    // In a right-to-left layout a result reads as its text does: "-2", not "2-".
    QTest::newRow("result in a right-to-left layout")
        << QString() << QStringList{"direction:rtl", "number:-2", "keys:End"};
    QTest::newRow("long result in a right-to-left layout")
        << QString()
        << QStringList{"direction:rtl", "number:-98765432109876543210", "keys:Home",
                       "keys:Shift+Right"};
}

// What each field draws inside its frame, with the focus and its cursor, must be the same pixels.
void display_edit_test::paints_as_line_edit()
{
    QFETCH(QString, text);
    QFETCH(QStringList, steps);
    const auto drawn = [&](auto* field, const char* type) {
        field->setStyleSheet(border.arg(type));
        field->setFixedSize(300, QLineEdit().sizeHint().height());
        field->show();
        field->activateWindow();
        field->setFocus();
        [&] { QVERIFY(QTest::qWaitForWindowActive(field)); }();
        // Painted after every step, as a user sees it: the line edit scrolls when it paints.
        field->setText(text);
        field->repaint();
        for (const QString& what : steps) {
            step(field, what);
            field->repaint();
        }
        // Inside the frame, whose corners a style may shade by the focus.
        return field->grab(field->rect().adjusted(5, 5, -5, -5)).toImage();
    };
    QLineEdit line;
    line.setMaxLength(std::numeric_limits<int>::max());
    const QImage theirs = drawn(&line, "QLineEdit");
    line.hide();
    display_edit ours;
    const QImage mine = drawn(&ours, "display_edit");
    if (mine != theirs) {
        theirs.save(QString("line_edit_%1.png").arg(QTest::currentDataTag()).replace(' ', '_'));
        mine.save(QString("display_edit_%1.png").arg(QTest::currentDataTag()).replace(' ', '_'));
    }
    QVERIFY2(mine == theirs, "drawn differently: see the two PNG files in the working folder");
}

// A text longer than the stretch the field lays out, where the line edit, laying out all of it,
// would place its glyphs a fraction of a pixel apart from the field's: the cursor and the
// selection are checked where they must be drawn.
void display_edit_test::long_text_paints_where_the_model_says()
{
    display_edit field;
    field.setStyleSheet(border.arg("display_edit"));
    field.setFixedSize(300, QLineEdit().sizeHint().height());
    field.show();
    field.activateWindow();
    field.setFocus();
    QVERIFY(QTest::qWaitForWindowActive(&field));
    field.setText(QString(2000, '7') + "123" + QString(2000, '4'));
    const qreal digit = QFontMetricsF(field.font()).horizontalAdvance(QLatin1Char('4'));
    const QRect inside = field.rect().adjusted(5, 5, -5, -5);
    const QRgb text = field.palette().text().color().rgb();
    const QRgb highlight = field.palette().highlight().color().rgb();
    // The cursor is the one column drawn at the top of the line, above the digits.
    const auto drawn = [&](const QString& keys, int* cursor_x) {
        for (const QString& key : keys.split(' '))
            step(&field, "keys:" + key);
        field.repaint();
        QImage image = field.grab(inside).toImage();
        *cursor_x = -1;
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, 0) == text || image.pixel(x, 1) == text)
                *cursor_x = x;
        }
        if (*cursor_x >= 0) { // and without it, what is left is the text
            for (int y = 0; y < image.height(); ++y)
                image.setPixel(*cursor_x, y, image.pixel(*cursor_x == 0 ? 1 : *cursor_x - 1, y));
        }
        return image;
    };
    int at_end = 0;
    int after_left = 0;
    const QImage end = drawn("End", &at_end);
    QVERIFY2(at_end > inside.width() - 2 * digit, qPrintable(QString::number(at_end)));
    // Small moves move the cursor over the text, which stays where it was.
    const QImage moved = drawn("Left Left Left", &after_left);
    QVERIFY2(
        std::abs(at_end - 3 * digit - after_left) <= 1.5,
        qPrintable(
            QString("cursor at %1 after End, %2 after three Lefts").arg(at_end).arg(after_left)));
    QCOMPARE(moved.copy(0, 0, after_left - 2, moved.height()),
             end.copy(0, 0, after_left - 2, end.height()));
    // A selection of the last three digits is highlighted over them, and nothing else is.
    int selecting = 0;
    const QImage selected = drawn("End Shift+Left Shift+Left Shift+Left", &selecting);
    int first = -1;
    int last = -1;
    for (int x = 0; x < selected.width(); ++x) {
        if (selected.pixel(x, 1) == highlight) { // above the digits' strokes
            first = first < 0 ? x : first;
            last = x;
        }
    }
    QVERIFY2(first >= 0, "no selection drawn");
    QVERIFY2(std::abs(last + 1 - first - 3 * digit) <= 2 && std::abs(last + 1 - at_end) <= 2,
             qPrintable(QString("highlight from %1 to %2, cursor at the end at %3")
                            .arg(first)
                            .arg(last)
                            .arg(at_end)));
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
    // From code units: a byte order mark, a NUL, line ends and lone surrogates are text too.
    const QString odd = QChar(0xFEFF) + u"1"_s + QChar(0) + u"2\r\n3\u200B"_s + QChar(0xDC00)
                        + u"x"_s + QChar(0xD800);
    QCOMPARE(odd.size(), 11);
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
    // A result of a million digits held as its number is shown the same way, its digits made
    // where they are shown: the last ones at the end, the first ones at Home.
    const mpz_class number(std::string(999'999, '8') + "1");
    field.setNumber(std::make_shared<const number_digits>(number));
    QCOMPARE(field.size(), 1'000'000);
    QVERIFY(field.rect().contains(field.cursorRect().center()));
    QCOMPARE(field.positionAt(field.cursorRect().center() - QPoint(digit * 3 / 4, 0)), 999'999);
    QCOMPARE(field.mid(999'998, 5), QString("81"));
    // Delete at the end deletes nothing, and prints nothing: the field still holds the number.
    QTest::keyClick(&field, Qt::Key_Delete);
    QVERIFY(field.number());
    QTest::keyClick(&field, Qt::Key_Home);
    QCOMPARE(field.positionAt(field.cursorRect().center() + QPoint(digit * 3 / 4, 0)), 1);
    // Copied whole, exactly, and still held as the number.
    field.selectAll();
    field.copy();
    QCOMPARE(QGuiApplication::clipboard()->text(), QString(999'999, '8') + "1");
    field.setCursorPosition(0);
    QVERIFY(field.number());
    QTest::keyClick(&field, Qt::Key_Delete);
    QVERIFY(!field.number()); // an edit turns it into text, made exactly
    QCOMPARE(field.text(), QString(999'998, '8') + "1");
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

// An input method sees the text around the cursor, in at most 4,000 bytes of UTF-8 (a compositor
// ends the program over more), whatever the length of the text or of its selection.
void display_edit_test::input_methods_see_a_bounded_part_around_the_cursor_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qsizetype>("anchor");
    QTest::addColumn<qsizetype>("cursor");
    const QString digits(1'000'000, '7');
    const QString devanagari = QString(300'000, QChar(0x0967)); // three bytes each in UTF-8
    QTest::newRow("all of a million digits selected") << digits << qsizetype(0) << digits.size();
    QTest::newRow("selected backwards") << digits << digits.size() << qsizetype(0);
    QTest::newRow("a selection in the middle") << digits << qsizetype(1000) << qsizetype(600'000);
    QTest::newRow("three-byte characters") << devanagari << qsizetype(0) << qsizetype(150'000);
    QTest::newRow("short") << QString("12345") << qsizetype(1) << qsizetype(4);
}

void display_edit_test::input_methods_see_a_bounded_part_around_the_cursor()
{
    QFETCH(QString, text);
    QFETCH(qsizetype, anchor);
    QFETCH(qsizetype, cursor);
    display_edit field;
    field.setText(text);
    field.setSelection(int(anchor), int(cursor - anchor));
    const QString around = field.inputMethodQuery(Qt::ImSurroundingText).toString();
    const qsizetype at = field.inputMethodQuery(Qt::ImCursorPosition).toLongLong();
    const qsizetype other = field.inputMethodQuery(Qt::ImAnchorPosition).toLongLong();
    QVERIFY2(around.toUtf8().size() <= 4000, QByteArray::number(around.toUtf8().size()));
    QVERIFY(at >= 0 && at <= around.size() && other >= 0 && other <= around.size());
    // The part is the text's own around the cursor, its selection the part's.
    const qsizetype from = cursor - at;
    QCOMPARE(around, text.mid(from, around.size()));
    QCOMPARE(field.inputMethodQuery(Qt::ImCurrentSelection).toString(),
             around.mid(std::min(at, other), std::abs(at - other)));
    if (text.size() <= 1000)
        QCOMPARE(around, text);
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
    // A number the field holds reads as its text, a stretch at a time.
    field.setNumber(std::make_shared<const number_digits>(mpz_class(-98765)));
    QCOMPARE(text->characterCount(), 6);
    QCOMPARE(text->text(0, 3), QString("-98"));
    QCOMPARE(text->text(4, 6), QString("65"));
    QCOMPARE(reader->text(QAccessible::Value), QString("-98765"));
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
    } else if (event->type() == QAccessible::TextUpdated) {
        auto* e = static_cast<QAccessibleTextUpdateEvent*>(event);
        heard->push_back(std::make_unique<QAccessibleTextUpdateEvent>(
            e->object(), e->changePosition(), e->textRemoved(), e->textInserted()));
    } else if (event->type() == QAccessible::TextCaretMoved) {
        auto* e = static_cast<QAccessibleTextCursorEvent*>(event);
        heard->push_back(
            std::make_unique<QAccessibleTextCursorEvent>(e->object(), e->cursorPosition()));
    }
}
} // namespace

// A screen reader asks for text by offsets, past either end or with the end before the start: a
// result held as its number answers as its text does.
void display_edit_test::number_reads_as_its_text_at_any_offsets()
{
    display_edit number;
    display_edit text;
    number.setNumber(std::make_shared<const number_digits>(mpz_class(-98765)));
    text.setText("-98765");
    for (qsizetype from = -3; from <= 9; ++from)
        for (qsizetype count = -8; count <= 10; ++count)
            QVERIFY2(number.mid(from, count) == text.mid(from, count),
                     qPrintable(QString("mid(%1, %2): \"%3\", as text \"%4\"")
                                    .arg(from)
                                    .arg(count)
                                    .arg(number.mid(from, count), text.mid(from, count))));
    // Still held as the number, with a screen reader too.
    QVERIFY(number.number());
}

// Copies of a number the field holds, one after another from its first digit: each holds its own
// stretch, though the print of an earlier one starts where it does.
void display_edit_test::copies_hold_each_stretch_of_a_number_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QList<int>>("stretches"); // characters from the start, 0 for select all
    const auto row = [](const QString& number, const QList<int>& stretches) {
        QStringList copies;
        for (const int stretch : stretches)
            copies << (stretch == 0 ? u"all"_s : QString::number(stretch));
        QTest::addRow("%d characters, copied %s", int(number.size()), qPrintable(copies.join(", ")))
            << number << stretches;
    };
    row("-9876543210", {0, 5});
    row("-9876543210", {4, 0});
    row("-9876543210", {7, 3, 0});
    // Long enough to be printed on a worker, the whole and a stretch alike.
    QString digits = "9";
    for (qsizetype i = 1; digits.size() < 300'000; ++i)
        digits += QString::number(i * 7919);
    row(digits, {0, 299'999});
    row(digits, {150'000, 0, 10});
}

void display_edit_test::copies_hold_each_stretch_of_a_number()
{
    QFETCH(QString, number);
    QFETCH(QList<int>, stretches);
    display_edit field;
    field.show();
    field.setFocus();
    field.setNumber(std::make_shared<const number_digits>(mpz_class(number.toStdString())));
    for (const int stretch : stretches) {
        if (stretch == 0)
            QTest::keySequence(&field, QKeySequence::SelectAll);
        else
            field.setSelection(0, stretch);
        QTest::keySequence(&field, QKeySequence::Copy);
        const QString copied = QGuiApplication::clipboard()->text();
        const QString expected = stretch == 0 ? number : number.left(stretch);
        QCOMPARE(copied.size(), expected.size());
        QVERIFY(copied == expected);
    }
    // Copied from the number itself.
    QVERIFY(field.number());
}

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
    // A result held as its number is told the same way, and stays held as the number: a digit
    // more, then a long result in place of a short one, told whole.
    field.setNumber(
        std::make_shared<const number_digits>(mpz_class(std::string(100'000, '5') + "87")));
    field.setNumber(std::make_shared<const number_digits>(mpz_class(3)));
    const mpz_class long_result(std::string(2'000'000, '4'));
    field.setNumber(std::make_shared<const number_digits>(long_result));
    QVERIFY(field.number());
    QAccessible::installUpdateHandler(nullptr);
    heard = nullptr;

    // Each event as a line, a long text by its length.
    const auto shown = [](const QString& text) {
        return text.size() > 20 ? QString("%1 characters").arg(text.size()) : text;
    };
    QStringList said;
    for (const auto& event : events) {
        if (event->type() == QAccessible::TextInserted)
            said << "insert "
                        + shown(
                            static_cast<QAccessibleTextInsertEvent*>(event.get())->textInserted());
        else if (event->type() == QAccessible::TextRemoved)
            said << "remove "
                        + shown(
                            static_cast<QAccessibleTextRemoveEvent*>(event.get())->textRemoved());
        else if (event->type() == QAccessible::TextUpdated) {
            const auto* update = static_cast<QAccessibleTextUpdateEvent*>(event.get());
            said << "update " + shown(update->textRemoved()) + " by "
                        + shown(update->textInserted());
        } else
            said << QString("caret %1")
                        .arg(static_cast<QAccessibleTextCursorEvent*>(event.get())
                                 ->cursorPosition());
    }
    QCOMPARE(said.mid(0, 4), QStringList({"insert 7", "caret 1", "caret 0", "remove 7"}));
    QCOMPARE(said.mid(5), QStringList({"caret 100000", "insert 8", "caret 100001", "insert 7",
                                       "caret 100002", "update 100002 characters by 3", "caret 1",
                                       "update 3 by 2000000 characters", "caret 2000000"}));
    const auto* last = static_cast<QAccessibleTextUpdateEvent*>(events[events.size() - 2].get());
    QVERIFY(last->textInserted() == QString::fromStdString(long_result.get_str()));
}

QTEST_MAIN(display_edit_test)
#include "display_edit_test.moc"
