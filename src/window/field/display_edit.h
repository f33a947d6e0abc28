// The display field: a single-line editor that lays out and paints only the part of its text in
// view, so that its cost does not grow with the length of the text.
#pragma once

#include "window/clipboard/number_mime.h"
#include "window/field/line_model.h"
#include "window/field/line_view.h"
#include "window/x11/x11_drop.h"

#include <QBasicTimer>
#include <QClipboard>
#include <QWidget>

#include <functional>
#include <memory>

class QDropEvent;
class QMenu;
class QStyleOptionFrame;

class display_edit : public QWidget {
    Q_OBJECT

public:
    explicit display_edit(QWidget* parent = nullptr);
    ~display_edit() override;

    // The same calls as the platform's line edit, so that the two can be driven alike.
    QString text() const { return model.text(); }
    quint64 revision() const { return model.revision(); } // changes whenever the text does
    void setText(const QString& text); // the program's own rewrite: no undo history
    // The same rewrite to the text followed by more: a long text is not copied for a digit.
    void appendText(const QString& more);
    // The same with a number: the field makes only the digits it shows, until the user edits.
    void setNumber(std::shared_ptr<const number_digits> number);
    const std::shared_ptr<const number_digits>& number() const { return model.number(); }
    // Where work on a long number that may take a while runs (printing its whole text for the
    // user's first edit or a screen reader, making the digits brought into view): on the
    // window's thread unless given.
    void setLongWork(std::function<void(const std::function<void()>& work)> run)
    {
        model.run_long = std::move(run);
    }
    qsizetype size() const { return model.size(); }
    QString mid(qsizetype from, qsizetype count) const;
    qsizetype cursorPosition() const { return model.cursor(); }
    void setCursorPosition(qsizetype position);
    bool hasSelectedText() const { return model.has_selection(); }
    QString selectedText() const { return model.selected_text(); }
    qsizetype selectionStart() const { return model.selection_start(); }
    qsizetype selectionEnd() const { return model.selection_end(); }
    void setSelection(qsizetype start, qsizetype length);
    void selectAll();
    void deselect();
    void home(bool mark);
    void end(bool mark);
    void insert(const QString& text);
    void backspace();
    void del();
    void cut();
    void copy() const;
    void paste();
    void undo();
    void redo();
    bool isUndoAvailable() const { return model.can_undo(); }
    bool isRedoAvailable() const { return model.can_redo(); }
    QRect cursorRect() const;
    QMenu* createStandardContextMenu();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    Q_INVOKABLE QVariant inputMethodQuery(Qt::InputMethodQuery query, QVariant argument) const;

    // For the screen reader: where a character is drawn, and which character is at a point.
    QRect characterRect(qsizetype position) const;
    qsizetype positionAt(QPoint point) const;

Q_SIGNALS:
    // After every change of the text, with whether the user made it or the program's rewrite.
    void changed(bool by_user);

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void inputMethodEvent(QInputMethodEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void timerEvent(QTimerEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    struct selection {
        qsizetype cursor, start, end;
    };
    selection current_selection() const;
    // After every action: repaint what moved, restart the cursor's blink for the user's own
    // actions, tell the screen reader where the cursor and the selection went.
    void finish(const selection& before, bool user);
    // The digits of a number the view is about to lay out, where making them takes a while:
    // made as long work runs, the field painting only its frame meanwhile.
    void make_digits_in_view();
    template <typename Action>
    void act(bool user, Action action)
    {
        const selection before = current_selection();
        action();
        finish(before, user);
    }
    // The program's own rewrite of the text: an input method's text goes, the view starts anew.
    void rewrite(const std::function<void()>& apply);
    void text_changed(qsizetype position, const QString& removed, const QString& inserted);
    // A screen reader is told what went and what came at the position, where anything did.
    void tell_screen_reader(qsizetype position, const QString& removed, const QString& inserted);
    void init_style_option(QStyleOptionFrame* option) const;
    QRect line_rect() const;
    line_frame frame() const;
    void restart_blink();
    void put_selection(QClipboard::Mode mode) const;
    QString clipboard_text(QClipboard::Mode mode) const;
    QString dropped_text(const QDropEvent* e) const;
    void commit_preedit();

    line_model model;
    preedit_state preedit;
    // Laid out as it is asked where things are drawn, which the field's const calls ask too.
    mutable line_view view{model, preedit};
    // The digits last made for the clipboard or the primary selection.
    std::shared_ptr<last_print> printed = std::make_shared<last_print>();
    x11_drop_watch drops;

    bool rewriting = false;     // in setText or setNumber
    bool making_digits = false; // in make_digits_in_view: nothing is laid out

    QBasicTimer blink;
    bool cursor_on = false;
    QBasicTimer triple_click;
    QPoint triple_click_at;
};
