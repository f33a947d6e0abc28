// The editing state of the display field: text, cursor, selection and the undo history of the
// user's own edits. No painting and no widget: the field routes its events here.
#pragma once

#include "logic/numbers/number_digits.h"

#include <QString>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

// The stretch that QString::mid(from, count) takes of a text of this size, as a start and a
// length: nothing from past the end, to the end for a negative count or one past the end, and
// from the start for a negative from.
std::pair<qsizetype, qsizetype> mid_range(qsizetype size, qsizetype from, qsizetype count);

// Where two texts differ, as one change from the first to the second: the characters that go and
// those that come in their place. Position 0 and both empty when the texts are equal.
struct text_change {
    qsizetype position = 0;
    QString removed;
    QString inserted;
};
text_change text_difference(const QString& before, const QString& after);

class line_model {
public:
    // Called after every change of the text, with where it happened, what went and what came.
    std::function<void(qsizetype position, const QString& removed, const QString& inserted)>
        on_change;
    // Runs work that may take a while, such as printing a long number, where given: away from
    // the window's thread, as a press runs. Otherwise the work runs here.
    std::function<void(const std::function<void()>& work)> run_long;
    // A number's whole text, printed by run_long where it is long.
    QString print(const mpz_class& number) const;

    // The whole text. For a number the field was given, printed the first time it is asked for.
    const QString& text() const;
    qsizetype size() const { return number_ ? qsizetype(number_->size()) : text_.size(); }
    bool is_empty() const { return size() == 0; }
    // Part of the text as QString::mid takes it, made from the number where the field holds one.
    QString mid(qsizetype from, qsizetype count) const;
    // The number given by set_number, while the text is still its result form; or nothing.
    const std::shared_ptr<const number_digits>& number() const { return number_; }
    // Counts the changes of the text: equal revisions, equal texts.
    quint64 revision() const { return revision_; }
    qsizetype cursor() const { return cursor_; }
    bool has_selection() const { return sel_start_ < sel_end_; }
    qsizetype selection_start() const { return has_selection() ? sel_start_ : -1; }
    qsizetype selection_end() const { return has_selection() ? sel_end_ : -1; }
    QString selected_text() const;
    bool can_undo() const { return undo_state_ > 0; }
    bool can_redo() const { return undo_state_ < history_.size(); }

    // The program's own rewrite: the history goes, nothing is selected, the cursor is at the end.
    void set_text(const QString& text);
    // The same rewrite to the text followed by more, with the text appended to where it is.
    void append_text(const QString& more);
    // The same with a number, shown in its result form: its digits are made as they are asked
    // for, and the number stays until the user edits the text. Its text, where already printed,
    // is kept for what is asked next.
    void set_number(std::shared_ptr<const number_digits> number, const QString& printed = {});

    void move_cursor(qsizetype position, bool mark);
    // From start, length characters forward (or back, when negative); 0 deselects.
    void select(qsizetype start, qsizetype length);
    void select_all();
    void deselect();
    void select_word_at(qsizetype position);

    // Typed text: it replaces the selection.
    void insert(const QString& text);
    // Pasted text: like typing, but an undo step of its own.
    void paste(const QString& text);
    void backspace();
    void del();
    void remove_selected_text();
    void undo();
    void redo();
    // The next edit starts a new undo step.
    void separate() { separator_ = true; }

    // Cursor positions one grapheme cluster, or one word, either way of position.
    qsizetype next_character(qsizetype position) const;
    qsizetype previous_character(qsizetype position) const;
    qsizetype next_word(qsizetype position) const;
    qsizetype previous_word(qsizetype position) const;

private:
    // The order matters: undo and redo stop between runs of different kinds, and the kinds from
    // remove_selection on belong to the step before them.
    enum class kind { separator, insert, remove, del, remove_selection, set_selection };
    struct command {
        kind type;
        qsizetype position; // where the text went or came; the cursor for the others
        // What went; for an insert, what came, but only once undone: until then it is in the
        // text, and a paste of ten million digits is not kept twice.
        QString text;
        qsizetype sel_start = -1;
        qsizetype sel_end = -1;
        qsizetype length = 0; // of an insert
    };

    void add_command(command c);
    void internal_insert(const QString& text);
    void internal_delete(qsizetype length, bool was_backspace);
    void replace(qsizetype position, qsizetype length, const QString& inserted);
    // Before the user's edit of a number: from now on the field holds text.
    void to_text();
    // After the program's rewrite: a new revision, no selection or history, the cursor at the end.
    void rewritten();

    mutable QString text_;
    std::shared_ptr<const number_digits> number_;
    mutable bool text_known_ = true; // whether text_ is the text, where there is a number
    quint64 revision_ = 0;
    qsizetype cursor_ = 0;
    qsizetype sel_start_ = 0;
    qsizetype sel_end_ = 0;
    std::vector<command> history_;
    std::size_t undo_state_ = 0;
    bool separator_ = false;
};
