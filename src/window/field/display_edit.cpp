// The display field: a single-line editor that lays out and paints only the part of its text in
// view. Keys, clicks and the clipboard behave as in the platform's own line edit.
#include "window/field/display_edit.h"

#include "window/clipboard/number_mime.h"
#include "window/field/display_accessible.h"
#include "window/field/line_edit_changes.h"
#include "window/wayland/wayland_fetch.h"
#include "window/wayland/wayland_selection.h"
#include "window/x11/x11_fetch.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QIcon>
#include <QInputMethod>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QStyle>
#include <QStyleHints>
#include <QStyleOptionFrame>
#include <QTextLine>

#include <algorithm>
#include <cstdint>
#include <optional>

namespace {

constexpr int horizontal_margin = 2; // between the frame and the text, as in the line edit
constexpr int vertical_margin = 1;
constexpr qsizetype surrounding_reach = 512; // UTF-16 units an input method sees either side
// Texts compared on the window's thread for a screen reader: a millisecond or so.
constexpr qsizetype compared_here_characters = qsizetype(1) << 20;

// Text that a key press types, by the line edit's rules.
bool typed_text(const QKeyEvent* e)
{
    const QString text = e->text();
    if (text.isEmpty())
        return false;
    const QChar c = text.at(0);
    if (c.category() == QChar::Other_Format)
        return true;
    if (e->modifiers() == Qt::ControlModifier
        || e->modifiers() == (Qt::ShiftModifier | Qt::ControlModifier))
        return false;
    return c.isPrint() || c.category() == QChar::Other_PrivateUse
           || (c.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate());
}

// Under Windows' key bindings an arrow moves the cursor from where it is even when text is
// selected; elsewhere it first drops the selection at the side it points to.
bool arrow_moves_from_cursor()
{
    static const bool windows = QKeySequence::keyBindings(QKeySequence::Redo)
                                    .contains(QKeySequence(Qt::ControlModifier | Qt::Key_Y));
    return windows;
}

QString with_shortcut(const char* text, QKeySequence::StandardKey key)
{
    QString label = QCoreApplication::translate("QLineEdit", text);
    const QString shortcut = QKeySequence(key).toString(QKeySequence::NativeText);
    if (!QCoreApplication::testAttribute(Qt::AA_DontShowShortcutsInContextMenus)
        && QGuiApplication::styleHints()->showShortcutsInContextMenus() && !shortcut.isEmpty())
        label += QLatin1Char('\t') + shortcut;
    return label;
}

} // namespace

display_edit::display_edit(QWidget* parent) : QWidget(parent)
{
    static const bool accessible = (QAccessible::installFactory(display_accessible_factory), true);
    Q_UNUSED(accessible);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setAttribute(Qt::WA_MacShowFocusRect);
    setSizePolicy(QSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed, QSizePolicy::LineEdit));
    setCursor(Qt::IBeamCursor);
    setAcceptDrops(true);
    setBackgroundRole(QPalette::Base);
    model.on_change = [this](qsizetype position, const QString& removed, const QString& inserted) {
        text_changed(position, removed, inserted);
    };
}

display_edit::~display_edit() = default;

void display_edit::setText(const QString& text)
{
    rewrite([&] { model.set_text(text); });
}

void display_edit::appendText(const QString& more)
{
    rewrite([&] { model.append_text(more); });
}

void display_edit::setNumber(std::shared_ptr<const number_digits> number)
{
    if (!QAccessible::isActive()) {
        rewrite([&] { model.set_number(std::move(number)); });
        return;
    }
    // A screen reader is told the part of the text that changed, which takes both whole texts:
    // the number's is printed and kept for what the reader asks next, and the two compared, away
    // from the window's thread where they are long. The field still holds the number.
    const QString before = model.text();
    const QString after = model.print(number->value());
    text_change change;
    const auto compare = [&] { change = text_difference(before, after); };
    if (model.run_long && std::max(before.size(), after.size()) >= compared_here_characters)
        model.run_long(compare);
    else
        compare();
    rewrite([&] {
        model.set_number(std::move(number), after);
        tell_screen_reader(change.position, change.removed, change.inserted);
    });
}

void display_edit::rewrite(const std::function<void()>& apply)
{
    const selection before = current_selection();
    if (!preedit.text.isEmpty()) {
        preedit.text.clear();
        QGuiApplication::inputMethod()->reset();
    }
    rewriting = true;
    apply();
    rewriting = false;
    view.start_anew();
    finish(before, false);
}

void display_edit::setCursorPosition(qsizetype position)
{
    act(false, [&] { model.select(position, 0); });
}

void display_edit::setSelection(qsizetype start, qsizetype length)
{
    act(false, [&] { model.select(start, length); });
}

void display_edit::selectAll()
{
    act(false, [&] { model.select_all(); });
}

void display_edit::deselect()
{
    act(false, [&] { model.deselect(); });
}

void display_edit::home(bool mark)
{
    act(false, [&] { model.move_cursor(0, mark); });
}

void display_edit::end(bool mark)
{
    act(false, [&] { model.move_cursor(model.size(), mark); });
}

void display_edit::insert(const QString& text)
{
    act(true, [&] { model.insert(text); });
}

void display_edit::backspace()
{
    act(true, [&] { model.backspace(); });
}

void display_edit::del()
{
    act(true, [&] { model.del(); });
}

void display_edit::cut()
{
    if (!model.has_selection())
        return;
    copy();
    del();
}

void display_edit::copy() const
{
    if (model.has_selection())
        put_selection(QClipboard::Clipboard);
}

// Of a number, the digits are made away from the window's thread, for another program. On
// Wayland every copy is offered from the program's own source, never given to Qt.
void display_edit::put_selection(QClipboard::Mode mode) const
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    const qsizetype from = model.selection_start();
    const qsizetype length = model.selection_end() - from;
    if (!model.number()) {
        const QString text = model.selected_text();
        if (wayland_serves(mode)) {
            auto data = std::make_shared<QMimeData>();
            data->setText(text);
            wayland_offer(mode, std::move(data));
            return;
        }
        wayland_forget(mode);
        clipboard->setText(text, mode);
        return;
    }
    // A copy is likely to be pasted soon: its digits are made from now on. The primary selection
    // changes with every move of a selection, and its digits are made only when asked for.
    auto data = std::make_unique<number_mime>(model.number(), from, length, printed, model.run_long,
                                              mode == QClipboard::Clipboard);
    if (wayland_serves(mode)) {
        wayland_offer(mode, std::move(data));
        return;
    }
    wayland_forget(mode);
    clipboard->setMimeData(data.release(), mode);
}

void display_edit::paste()
{
    const QString text = clipboard_text(QClipboard::Clipboard);
    act(true, [&] { model.paste(text); });
}

// Another program's text is fetched away from the window's thread where it can be: a long one
// takes a while to come, and Qt waits for it with the window's events held.
QString display_edit::clipboard_text(QClipboard::Mode mode) const
{
    // A text of the field's own on Wayland: Qt sees it as another program's, and may still
    // see its own text before it, until the compositor has told it otherwise.
    if (const std::shared_ptr<QMimeData> data = wayland_owned(mode))
        return data->text();
    QClipboard* clipboard = QGuiApplication::clipboard();
    const bool own =
        mode == QClipboard::Selection ? clipboard->ownsSelection() : clipboard->ownsClipboard();
    if (own)
        return clipboard->text(mode);
    const bool primary = mode == QClipboard::Selection;
    std::optional<QString> fetched;
    if (model.run_long && x11_fetch_possible())
        model.run_long([&] { fetched = x11_fetch_text(primary); });
    else if (model.run_long && wayland_fetch_possible(primary))
        model.run_long([&] { fetched = wayland_fetch_text(primary); });
    return fetched ? *fetched : clipboard->text(mode);
}

// Another program's drop is fetched away from the window's thread where it can be, as a paste
// is. The program that dropped it waits until the field is done with it.
QString display_edit::dropped_text(const QDropEvent* e) const
{
    if (e->source() || !model.run_long)
        return e->mimeData()->text();
    std::optional<QString> fetched;
    if (const std::optional<std::uint32_t> time = drops.last_drop(); time && x11_fetch_possible())
        model.run_long([&] { fetched = x11_fetch_drop(*time); });
    else if (wayland_fetch_possible(false)) {
        model.run_long([&] { fetched = wayland_fetch_drop(); });
        // Qt's own device alone was told of the drag: Qt reads the text, on a worker too, as
        // nothing else touches the drop until its handing to the window is over.
        if (!fetched) {
            QString text;
            model.run_long([&] { text = e->mimeData()->text(); });
            return text;
        }
    }
    // Offered in a form of its own: Qt knows the forms the program named.
    return fetched && !fetched->isEmpty() ? *fetched : e->mimeData()->text();
}

void display_edit::undo()
{
    act(true, [&] { model.undo(); });
}

void display_edit::redo()
{
    act(true, [&] { model.redo(); });
}

QString display_edit::mid(qsizetype from, qsizetype count) const
{
    const std::shared_ptr<const number_digits>& number = model.number();
    if (!number)
        return model.mid(from, count);
    const auto [start, length] = mid_range(model.size(), from, count);
    if (model.run_long && length > 0 && !number->quick(std::size_t(start), std::size_t(length))) {
        QString text;
        model.run_long([&] { text = model.mid(start, length); });
        return text;
    }
    return model.mid(start, length);
}

QRect display_edit::cursorRect() const
{
    if (making_digits)
        return {};
    view.update_view(frame());
    const QRect line = line_rect();
    const QTextLine text_line = view.layout().lineAt(0);
    const int x = qRound(text_line.cursorToX(view.cursor_index()) - view.scroll());
    const int top = line.top() - (qRound(text_line.ascent()) - fontMetrics().ascent());
    const int width = style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, this);
    return {line.left() + x - 5, top, width + 9, qRound(text_line.height()) + 1};
}

QMenu* display_edit::createStandardContextMenu()
{
    auto* menu = new QMenu(this);
    menu->setObjectName("qt_edit_menu");
    const auto add = [&](const QString& label, const char* icon, bool enabled, auto slot) {
        QAction* action = menu->addAction(label, this, slot);
        action->setEnabled(enabled);
        action->setIcon(QIcon::fromTheme(QString::fromLatin1(icon)));
        action->setObjectName(QString::fromLatin1(icon));
    };
    const QMimeData* clipboard = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    const bool selected = model.has_selection();
    add(with_shortcut("&Undo", QKeySequence::Undo), "edit-undo", isUndoAvailable(),
        &display_edit::undo);
    add(with_shortcut("&Redo", QKeySequence::Redo), "edit-redo", isRedoAvailable(),
        &display_edit::redo);
    menu->addSeparator();
    add(with_shortcut("Cu&t", QKeySequence::Cut), "edit-cut", selected, &display_edit::cut);
    add(with_shortcut("&Copy", QKeySequence::Copy), "edit-copy", selected, &display_edit::copy);
    add(with_shortcut("&Paste", QKeySequence::Paste), "edit-paste",
        clipboard && clipboard->hasText(), &display_edit::paste);
    add(QCoreApplication::translate("QLineEdit", "Delete"), "edit-delete", selected, [this] {
        const selection before = current_selection();
        model.remove_selected_text();
        model.separate();
        finish(before, true);
    });
    menu->addSeparator();
    add(with_shortcut("Select All", QKeySequence::SelectAll), "edit-select-all",
        !model.is_empty()
            && (model.selection_start() != 0 || model.selection_end() != model.size()),
        &display_edit::selectAll);
    return menu;
}

QSize display_edit::sizeHint() const
{
    ensurePolished();
    const QFontMetrics metrics(font());
    const int icon = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
    const int height = qMax(metrics.height(), qMax(14, icon - 2)) + 2 * vertical_margin;
    const int width = metrics.horizontalAdvance(QLatin1Char('x')) * 17 + 2 * horizontal_margin;
    QStyleOptionFrame option;
    init_style_option(&option);
    return style()->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(width, height), this);
}

QSize display_edit::minimumSizeHint() const
{
    ensurePolished();
    const QFontMetrics metrics = fontMetrics();
    const int height = metrics.height() + qMax(2 * vertical_margin, metrics.leading());
    const int width = metrics.maxWidth() + 2 * horizontal_margin;
    QStyleOptionFrame option;
    init_style_option(&option);
    return style()->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(width, height), this);
}

QVariant display_edit::inputMethodQuery(Qt::InputMethodQuery query) const
{
    return inputMethodQuery(query, QVariant());
}

QVariant display_edit::inputMethodQuery(Qt::InputMethodQuery query, QVariant argument) const
{
    const qsizetype cursor = model.cursor();
    qsizetype anchor = cursor;
    if (model.has_selection())
        anchor =
            cursor == model.selection_start() ? model.selection_end() : model.selection_start();
    // Input methods see the text around the cursor, not all of it, with positions in that part,
    // the anchor of a longer selection at the part's end: a compositor takes at most 4,000 bytes
    // of it (text-input-v3), and ends the program over a longer one.
    const qsizetype from =
        clean_cut(model, std::max<qsizetype>(0, cursor - surrounding_reach), true);
    const qsizetype to =
        clean_cut(model, std::min(model.size(), cursor + surrounding_reach), false);
    anchor = std::clamp(anchor, from, to);
    switch (query) {
    case Qt::ImEnabled:
        return isEnabled();
    case Qt::ImCursorRectangle:
        return cursorRect();
    case Qt::ImAnchorRectangle:
        return cursorRect();
    case Qt::ImFont:
        return font();
    case Qt::ImAbsolutePosition:
        return QVariant::fromValue(cursor);
    case Qt::ImCursorPosition: {
        const QPointF point = argument.toPointF();
        if (!point.isNull())
            return QVariant::fromValue(positionAt(point.toPoint()) - from);
        return QVariant::fromValue(cursor - from);
    }
    case Qt::ImSurroundingText:
        return model.mid(from, to - from);
    case Qt::ImCurrentSelection:
        return model.mid(std::min(cursor, anchor), std::abs(cursor - anchor));
    case Qt::ImMaximumTextLength:
        return QVariant();
    case Qt::ImAnchorPosition:
        return QVariant::fromValue(anchor - from);
    case Qt::ImReadOnly:
        return false;
    case Qt::ImTextBeforeCursor:
        return model.mid(from, cursor - from);
    case Qt::ImTextAfterCursor:
        return model.mid(cursor, to - cursor);
    default:
        return QWidget::inputMethodQuery(query);
    }
}

QRect display_edit::characterRect(qsizetype position) const
{
    if (making_digits)
        return {};
    view.update_view(frame());
    const std::optional<std::pair<qreal, qreal>> edges = view.character_x(position);
    if (!edges)
        return {};
    const QRect line = line_rect();
    const auto [left, right] = *edges;
    return QRectF(line.left() + std::min(left, right), line.top(), std::abs(right - left),
                  line.height())
        .toAlignedRect();
}

qsizetype display_edit::positionAt(QPoint point) const
{
    if (making_digits)
        return model.cursor();
    view.update_view(frame());
    return view.position_at_x(point.x() - line_rect().left());
}

bool display_edit::event(QEvent* e)
{
    switch (e->type()) {
    case QEvent::ShortcutOverride: {
        // The field's own keys win over any shortcut of the window.
        auto* key = static_cast<QKeyEvent*>(e);
        if (key->matches(QKeySequence::Copy) || key->matches(QKeySequence::Paste)
            || key->matches(QKeySequence::Cut) || key->matches(QKeySequence::Undo)
            || key->matches(QKeySequence::Redo) || key->matches(QKeySequence::SelectAll)
            || key->matches(QKeySequence::MoveToNextWord)
            || key->matches(QKeySequence::MoveToPreviousWord)
            || key->matches(QKeySequence::SelectNextWord)
            || key->matches(QKeySequence::SelectPreviousWord)
            || key->matches(QKeySequence::MoveToStartOfLine)
            || key->matches(QKeySequence::MoveToEndOfLine)
            || key->matches(QKeySequence::SelectStartOfLine)
            || key->matches(QKeySequence::SelectEndOfLine)
            || key->matches(QKeySequence::DeleteCompleteLine)) {
            e->accept();
        } else if (key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::ShiftModifier
                   || key->modifiers() == Qt::KeypadModifier) {
            if (key->key() < Qt::Key_Escape || key->key() == Qt::Key_Delete
                || key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Home
                || key->key() == Qt::Key_End || key->key() == Qt::Key_Left
                || key->key() == Qt::Key_Right)
                e->accept();
        }
        break;
    }
    case QEvent::Resize:
    case QEvent::LayoutDirectionChange:
        view.frame_changed();
        break;
    default:
        break;
    }
    return QWidget::event(e);
}

void display_edit::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QStyleOptionFrame panel;
    init_style_option(&panel);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &painter, this);
    const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &panel, this);
    // A style sheet's border leaves the inside to the field, as it does for a line edit.
    painter.fillRect(contents, palette().brush(QPalette::Base));
    painter.setClipRect(contents);
    if (making_digits)
        return;

    view.update_view(frame());
    const QRect line = line_rect();
    const QTextLayout& layout = view.layout();
    const QTextLine text_line = layout.lineAt(0);
    const QPointF top_left(line.left() - view.scroll(),
                           line.top() - (qRound(text_line.ascent()) - fontMetrics().ascent()));

    QTextCharFormat selected;
    selected.setBackground(palette().brush(QPalette::Highlight));
    selected.setForeground(palette().brush(QPalette::HighlightedText));
    painter.setPen(palette().text().color());
    layout.draw(&painter, top_left, view.selection(selected), contents);
    if (hasFocus() && cursor_on && !preedit.hides_cursor) {
        layout.drawCursor(&painter, top_left, view.cursor_index(),
                          style()->pixelMetric(QStyle::PM_TextCursorWidth, &panel, this));
    }
}

void display_edit::keyPressEvent(QKeyEvent* e)
{
    const selection before = current_selection();
    const bool forward = view.text_direction(layoutDirection()) == Qt::LeftToRight;
    const qsizetype cursor = model.cursor();
    const qsizetype size = model.size();
    bool unknown = false;
    if (e->matches(QKeySequence::Undo)) {
        model.undo();
    } else if (e->matches(QKeySequence::Redo)) {
        model.redo();
    } else if (e->matches(QKeySequence::SelectAll)) {
        model.select_all();
    } else if (e->matches(QKeySequence::Copy)) {
        copy();
    } else if (e->matches(QKeySequence::Paste)) {
        const bool primary = e->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier)
                             && e->key() == Qt::Key_Insert;
        model.paste(clipboard_text(primary ? QClipboard::Selection : QClipboard::Clipboard));
    } else if (e->matches(QKeySequence::Cut)) {
        if (model.has_selection()) {
            copy();
            model.del();
        }
    } else if (e->matches(QKeySequence::DeleteEndOfLine)) {
        model.select(cursor, size);
        copy();
        model.del();
    } else if (e->matches(QKeySequence::MoveToStartOfLine)
               || e->matches(QKeySequence::MoveToStartOfBlock)) {
        model.move_cursor(0, false);
    } else if (e->matches(QKeySequence::MoveToEndOfLine)
               || e->matches(QKeySequence::MoveToEndOfBlock)) {
        model.move_cursor(size, false);
    } else if (e->matches(QKeySequence::SelectStartOfLine)
               || e->matches(QKeySequence::SelectStartOfBlock)) {
        model.move_cursor(0, true);
    } else if (e->matches(QKeySequence::SelectEndOfLine)
               || e->matches(QKeySequence::SelectEndOfBlock)) {
        model.move_cursor(size, true);
    } else if (e->matches(QKeySequence::MoveToNextChar)) {
        if (model.has_selection() && !arrow_moves_from_cursor())
            model.move_cursor(model.selection_end(), false);
        else
            model.move_cursor(
                forward ? model.next_character(cursor) : model.previous_character(cursor), false);
    } else if (e->matches(QKeySequence::SelectNextChar)) {
        model.move_cursor(forward ? model.next_character(cursor) : model.previous_character(cursor),
                          true);
    } else if (e->matches(QKeySequence::MoveToPreviousChar)) {
        if (model.has_selection() && !arrow_moves_from_cursor())
            model.move_cursor(model.selection_start(), false);
        else
            model.move_cursor(
                forward ? model.previous_character(cursor) : model.next_character(cursor), false);
    } else if (e->matches(QKeySequence::SelectPreviousChar)) {
        model.move_cursor(forward ? model.previous_character(cursor) : model.next_character(cursor),
                          true);
    } else if (e->matches(QKeySequence::MoveToNextWord)) {
        model.move_cursor(forward ? model.next_word(cursor) : model.previous_word(cursor), false);
    } else if (e->matches(QKeySequence::MoveToPreviousWord)) {
        model.move_cursor(forward ? model.previous_word(cursor) : model.next_word(cursor), false);
    } else if (e->matches(QKeySequence::SelectNextWord)) {
        model.move_cursor(forward ? model.next_word(cursor) : model.previous_word(cursor), true);
    } else if (e->matches(QKeySequence::SelectPreviousWord)) {
        model.move_cursor(forward ? model.previous_word(cursor) : model.next_word(cursor), true);
    } else if (e->matches(QKeySequence::Delete)) {
        model.del();
    } else if (e->matches(QKeySequence::DeleteEndOfWord)) {
        if (running_line_edit().word_delete_takes_selection) {
            if (!model.has_selection())
                model.move_cursor(model.next_word(cursor), true);
            if (model.has_selection())
                model.del();
        } else {
            // The cursor moves a word, marking, then whatever is selected goes, or the next
            // character where nothing is.
            model.move_cursor(model.next_word(cursor), true);
            model.del();
        }
    } else if (e->matches(QKeySequence::DeleteStartOfWord)) {
        // Backwards only what is selected then goes.
        if (!model.has_selection() || !running_line_edit().word_delete_takes_selection)
            model.move_cursor(model.previous_word(cursor), true);
        if (model.has_selection())
            model.del();
    } else if (e->matches(QKeySequence::DeleteCompleteLine)) {
        model.select(0, size);
        copy();
        model.del();
    } else if (e->key() == Qt::Key_Backspace) {
        if (e->modifiers() & Qt::ControlModifier) {
            model.move_cursor(model.previous_word(cursor), true);
            if (model.has_selection())
                model.del();
        } else {
            model.backspace();
        }
    } else {
        unknown = true;
    }

    if (unknown && typed_text(e)) {
        model.insert(e->text());
    } else if (unknown) {
        e->ignore();
        return;
    } else if (model.has_selection() && QGuiApplication::clipboard()->supportsSelection()) {
        put_selection(QClipboard::Selection);
    }
    e->accept();
    finish(before, true);
}

void display_edit::inputMethodEvent(QInputMethodEvent* e)
{
    const selection before = current_selection();
    const QString& commit = e->commitString();
    const bool input =
        !commit.isEmpty() || e->preeditString() != preedit.text || e->replacementLength() > 0;
    if (input)
        model.remove_selected_text();

    qsizetype after = model.cursor();
    if (e->replacementStart() <= 0)
        after += commit.size() - std::min(-e->replacementStart(), e->replacementLength());
    const qsizetype start = std::max<qsizetype>(0, model.cursor() + e->replacementStart());
    model.select(start, 0);
    if (e->replacementLength() > 0) {
        model.select(start, e->replacementLength());
        model.remove_selected_text();
    }
    if (!commit.isEmpty())
        model.insert(commit);
    else
        model.select(std::clamp<qsizetype>(after, 0, model.size()), 0);

    preedit.text = e->preeditString();
    preedit.cursor = preedit.text.size();
    preedit.hides_cursor = false;
    preedit.formats.clear();
    for (const QInputMethodEvent::Attribute& a : e->attributes()) {
        if (a.type == QInputMethodEvent::Selection) {
            // Both ends clamped to the text, the cursor at the far one.
            const qsizetype size = model.size();
            const qsizetype anchor = std::clamp<qsizetype>(a.start, 0, size);
            const qsizetype far_end = std::clamp<qsizetype>(a.start + a.length, 0, size);
            model.select(anchor, a.length == 0 ? 0 : far_end - anchor);
        } else if (a.type == QInputMethodEvent::Cursor) {
            preedit.cursor = a.start;
            preedit.hides_cursor = a.length == 0;
        } else if (a.type == QInputMethodEvent::TextFormat) {
            const QTextCharFormat format = qvariant_cast<QTextFormat>(a.value).toCharFormat();
            if (format.isValid())
                preedit.formats.append({a.start, a.length, format});
        }
    }
    view.invalidate();
    finish(before, true);
}

void display_edit::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::RightButton)
        return;
    commit_preedit();
    const selection before = current_selection();
    const QPoint at = e->position().toPoint();
    if (triple_click.isActive()
        && (at - triple_click_at).manhattanLength() < QApplication::startDragDistance()) {
        model.select_all();
    } else {
        model.move_cursor(positionAt(at), e->modifiers() & Qt::ShiftModifier);
    }
    finish(before, true);
}

void display_edit::mouseMoveEvent(QMouseEvent* e)
{
    if (!(e->buttons() & Qt::LeftButton))
        return;
    const selection before = current_selection();
    model.move_cursor(positionAt(e->position().toPoint()), true);
    finish(before, true);
}

void display_edit::mouseReleaseEvent(QMouseEvent* e)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard->supportsSelection())
        return;
    if (e->button() == Qt::LeftButton) {
        if (model.has_selection())
            put_selection(QClipboard::Selection);
    } else if (e->button() == Qt::MiddleButton) {
        const selection before = current_selection();
        model.deselect();
        model.paste(clipboard_text(QClipboard::Selection));
        finish(before, true);
    }
}

void display_edit::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    commit_preedit();
    const selection before = current_selection();
    model.select_word_at(positionAt(e->position().toPoint()));
    triple_click.start(QApplication::doubleClickInterval(), this);
    triple_click_at = e->position().toPoint();
    finish(before, true);
}

void display_edit::contextMenuEvent(QContextMenuEvent* e)
{
    QMenu* menu = createStandardContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(e->globalPos());
}

// Dragged text is taken where it is dropped, as the line edit takes it.
void display_edit::dragEnterEvent(QDragEnterEvent* e)
{
    if (e->mimeData()->hasText())
        e->acceptProposedAction();
}

void display_edit::dragMoveEvent(QDragMoveEvent* e)
{
    if (e->mimeData()->hasText())
        e->acceptProposedAction();
}

void display_edit::dropEvent(QDropEvent* e)
{
    const QString text = dropped_text(e);
    if (text.isNull())
        return;
    commit_preedit();
    const selection before = current_selection();
    model.move_cursor(positionAt(e->position().toPoint()), false);
    e->acceptProposedAction();
    model.insert(text);
    finish(before, true);
}

void display_edit::focusInEvent(QFocusEvent* e)
{
    const selection before = current_selection();
    const Qt::FocusReason reason = e->reason();
    if ((reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason
         || reason == Qt::ShortcutFocusReason)
        && !model.has_selection())
        model.select_all();
    restart_blink();
    finish(before, false);
    update();
}

void display_edit::focusOutEvent(QFocusEvent* e)
{
    const selection before = current_selection();
    const Qt::FocusReason reason = e->reason();
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
        model.deselect();
    blink.stop();
    cursor_on = false;
    finish(before, false);
    update();
}

void display_edit::timerEvent(QTimerEvent* e)
{
    if (e->timerId() == blink.timerId()) {
        cursor_on = !cursor_on;
        update(cursorRect());
    } else if (e->timerId() == triple_click.timerId()) {
        triple_click.stop();
    } else {
        QWidget::timerEvent(e);
    }
}

void display_edit::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange)
        view.invalidate();
    QWidget::changeEvent(e);
}

void display_edit::text_changed(qsizetype position, const QString& removed, const QString& inserted)
{
    emit changed(!rewriting);
    view.text_changed(position, removed, inserted);
    // A number's change names no text: it is told where the number is set.
    if (QAccessible::isActive())
        tell_screen_reader(position, removed, inserted);
}

void display_edit::tell_screen_reader(qsizetype position, const QString& removed,
                                      const QString& inserted)
{
    if (removed.isEmpty() && inserted.isEmpty())
        return;
    if (removed.isEmpty()) {
        QAccessibleTextInsertEvent event(this, static_cast<int>(position), inserted);
        QAccessible::updateAccessibility(&event);
    } else if (inserted.isEmpty()) {
        QAccessibleTextRemoveEvent event(this, static_cast<int>(position), removed);
        QAccessible::updateAccessibility(&event);
    } else {
        QAccessibleTextUpdateEvent event(this, static_cast<int>(position), removed, inserted);
        QAccessible::updateAccessibility(&event);
    }
}

display_edit::selection display_edit::current_selection() const
{
    return {model.cursor(), model.selection_start(), model.selection_end()};
}

void display_edit::finish(const selection& before, bool user)
{
    make_digits_in_view();
    const qsizetype cursor = model.cursor();
    const bool selection_moved =
        model.selection_start() != before.start || model.selection_end() != before.end;
    if (cursor != before.cursor || selection_moved || !view.is_valid()) {
        update();
        updateMicroFocus();
    }
    if (user)
        restart_blink();
    if (QAccessible::isActive()) {
        if (selection_moved) {
            QAccessibleTextSelectionEvent event(this, static_cast<int>(model.selection_start()),
                                                static_cast<int>(model.selection_end()));
            event.setCursorPosition(static_cast<int>(cursor));
            QAccessible::updateAccessibility(&event);
        } else if (cursor != before.cursor) {
            QAccessibleTextCursorEvent event(this, static_cast<int>(cursor));
            QAccessible::updateAccessibility(&event);
        }
    }
}

void display_edit::make_digits_in_view()
{
    if (!model.number() || !model.run_long || making_digits)
        return;
    const std::optional<std::pair<qsizetype, qsizetype>> needed = view.stretch_needed();
    if (!needed)
        return;
    // Read as a screen reader reads: away where it takes a while, and kept for the layout.
    making_digits = true;
    mid(needed->first, needed->second - needed->first);
    making_digits = false;
}

void display_edit::init_style_option(QStyleOptionFrame* option) const
{
    option->initFrom(this);
    option->rect = contentsRect();
    option->lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, option, this);
    option->midLineWidth = 0;
    option->state |= QStyle::State_Sunken;
    option->features = QStyleOptionFrame::None;
}

QRect display_edit::line_rect() const
{
    QStyleOptionFrame option;
    init_style_option(&option);
    const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
    const int height = fontMetrics().height();
    return {contents.x() + horizontal_margin, contents.y() + (contents.height() - height + 1) / 2,
            contents.width() - 2 * horizontal_margin, height};
}

line_frame display_edit::frame() const
{
    return {font(), qreal(line_rect().width()), layoutDirection()};
}

void display_edit::restart_blink()
{
    if (!hasFocus())
        return;
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    if (flash >= 2)
        blink.start(flash / 2, this);
    else
        blink.stop();
    cursor_on = true;
    update(cursorRect());
}

void display_edit::commit_preedit()
{
    if (preedit.text.isEmpty())
        return;
    QGuiApplication::inputMethod()->commit();
    if (!preedit.text.isEmpty()) {
        preedit.text.clear();
        preedit.formats.clear();
        view.invalidate();
    }
}
