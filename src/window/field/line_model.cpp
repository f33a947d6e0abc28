// The editing state of the display field: text, cursor, selection and the undo history of the
// user's own edits. It keeps the platform line edit's rules for steps and cursor moves.
#include "window/field/line_model.h"

#include "logic/numbers/decimal_conversion.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <cstring>

namespace {

// Numbers printed on the window's thread: up to about 77,000 digits, a millisecond or two.
constexpr std::size_t print_here_limbs = 1 << 12;
// Characters a printed number's text has room for past its end.
constexpr qsizetype typed_room_characters = 64;

// Characters that end a word on their own, as the platform's line edit counts them.
bool word_separator(QChar c)
{
    switch (c.unicode()) {
    case '.':
    case ',':
    case '?':
    case '!':
    case '@':
    case '#':
    case '$':
    case ':':
    case ';':
    case '-':
    case '<':
    case '>':
    case '[':
    case ']':
    case '(':
    case ')':
    case '{':
    case '}':
    case '=':
    case '/':
    case '+':
    case '%':
    case '&':
    case '^':
    case '*':
    case '\'':
    case '"':
    case '`':
    case '~':
    case '|':
    case '\\':
        return true;
    default:
        return false;
    }
}

// Grapheme boundaries are found in a window around the position, so a move costs the same
// however long the text is; the window grows only for clusters longer than it.
qsizetype grapheme_boundary(const QString& text, qsizetype position, bool forward)
{
    const qsizetype size = text.size();
    for (qsizetype reach = 32;; reach *= 4) {
        const qsizetype from = std::max<qsizetype>(0, position - reach);
        const qsizetype to = std::min(size, position + reach);
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.constData() + from,
                                   to - from);
        finder.setPosition(position - from);
        const qsizetype found = forward ? finder.toNextBoundary() : finder.toPreviousBoundary();
        const bool at_window_edge =
            forward ? (found < 0 || from + found == to) && to < size : (found <= 0) && from > 0;
        if (!at_window_edge)
            return found < 0 ? position : from + found;
    }
}

// How many leading characters two texts share; in blocks, which the C library compares fast.
qsizetype common_prefix(const QString& a, const QString& b)
{
    const qsizetype size = std::min(a.size(), b.size());
    constexpr qsizetype block = 4096;
    qsizetype i = 0;
    while (i + block <= size
           && std::memcmp(a.constData() + i, b.constData() + i, block * sizeof(QChar)) == 0)
        i += block;
    while (i < size && a[i] == b[i])
        ++i;
    return i;
}

} // namespace

text_change text_difference(const QString& before, const QString& after)
{
    const qsizetype prefix = common_prefix(before, after);
    qsizetype suffix = 0;
    const qsizetype room = std::min(before.size(), after.size()) - prefix;
    while (suffix < room
           && before.at(before.size() - 1 - suffix) == after.at(after.size() - 1 - suffix))
        ++suffix;
    if (prefix + suffix == before.size() && prefix + suffix == after.size())
        return {};
    return {prefix, before.mid(prefix, before.size() - prefix - suffix),
            after.mid(prefix, after.size() - prefix - suffix)};
}

QString line_model::print(const mpz_class& number) const
{
    QString text;
    // With room for a few characters more: a digit typed after a long result goes in place,
    // where an exact fit would be copied whole, into fresh memory, on the window's thread.
    const auto print_it = [&] {
        const std::string digits = print_decimal(number);
        text.reserve(qsizetype(digits.size()) + typed_room_characters);
        text.append(QLatin1StringView(digits));
    };
    if (run_long && mpz_size(number.get_mpz_t()) >= print_here_limbs)
        run_long(print_it);
    else
        print_it();
    return text;
}

const QString& line_model::text() const
{
    if (!text_known_) {
        text_ = print(number_->value());
        text_known_ = true;
    }
    return text_;
}

std::pair<qsizetype, qsizetype> mid_range(qsizetype size, qsizetype from, qsizetype count)
{
    if (from > size)
        return {0, 0};
    if (from < 0) {
        if (count < 0 || count + from >= size)
            return {0, size};
        return {0, std::max<qsizetype>(count + from, 0)};
    }
    if (count < 0 || count > size - from)
        count = size - from;
    return {from, count};
}

QString line_model::mid(qsizetype from, qsizetype count) const
{
    if (text_known_)
        return text_.mid(from, count);
    const auto [start, length] = mid_range(size(), from, count);
    return QString::fromLatin1(number_->stretch(std::size_t(start), std::size_t(length)));
}

QString line_model::selected_text() const
{
    if (!has_selection())
        return {};
    if (sel_start_ == 0 && sel_end_ == size())
        return text();
    return mid(sel_start_, sel_end_ - sel_start_);
}

void line_model::rewritten()
{
    ++revision_;
    sel_start_ = sel_end_ = 0;
    history_.clear();
    undo_state_ = 0;
    cursor_ = size();
}

void line_model::set_number(std::shared_ptr<const number_digits> number, const QString& printed)
{
    number_ = std::move(number);
    text_ = printed;
    text_known_ = !printed.isNull();
    rewritten();
    // Told as a change of everything, with neither text made.
    if (on_change)
        on_change(0, {}, {});
}

void line_model::to_text()
{
    if (!number_)
        return;
    text();
    number_.reset();
}

void line_model::set_text(const QString& text)
{
    // A number's text is known where it was printed for a screen reader.
    const bool old_known = !number_ || text_known_;
    const QString old = old_known ? text_ : QString();
    number_.reset();
    text_known_ = true;
    text_ = text;
    rewritten();
    if (!on_change)
        return;
    if (!old_known) {
        on_change(0, {}, {});
        return;
    }
    // Told as the part that differs: appending a digit to a long display is a change of one
    // character at its end, for the view and for a screen reader alike.
    const text_change change = text_difference(old, text_);
    if (!change.removed.isEmpty() || !change.inserted.isEmpty())
        on_change(change.position, change.removed, change.inserted);
}

void line_model::append_text(const QString& more)
{
    if (number_) {
        set_text(text() + more);
        return;
    }
    const qsizetype at = text_.size();
    text_ += more; // in place, where nothing else shares the text
    rewritten();
    if (on_change && !more.isEmpty())
        on_change(at, {}, more);
}

void line_model::move_cursor(qsizetype position, bool mark)
{
    position = std::clamp<qsizetype>(position, 0, size());
    if (position != cursor_)
        separate();
    if (mark) {
        qsizetype anchor = cursor_;
        if (has_selection() && cursor_ == sel_start_)
            anchor = sel_end_;
        else if (has_selection() && cursor_ == sel_end_)
            anchor = sel_start_;
        sel_start_ = std::min(anchor, position);
        sel_end_ = std::max(anchor, position);
    } else {
        deselect();
    }
    cursor_ = position;
}

void line_model::select(qsizetype start, qsizetype length)
{
    start = std::clamp<qsizetype>(start, 0, size());
    if (length > 0) {
        sel_start_ = start;
        sel_end_ = std::min(start + length, size());
        cursor_ = sel_end_;
    } else if (length < 0) {
        sel_start_ = std::max<qsizetype>(start + length, 0);
        sel_end_ = start;
        cursor_ = sel_start_;
    } else {
        deselect();
        cursor_ = start;
    }
}

void line_model::select_all()
{
    // The cursor goes from the start to the end, which ends the undo step under way.
    if (!is_empty())
        separate();
    sel_start_ = 0;
    sel_end_ = size();
    cursor_ = sel_end_;
}

void line_model::deselect()
{
    sel_start_ = sel_end_ = 0;
}

void line_model::select_word_at(qsizetype position)
{
    const qsizetype next = std::min(position + 1, size());
    const qsizetype start = previous_word(next);
    move_cursor(start, false);
    qsizetype end = next_word(start);
    while (!number_ && end > position && text_[end - 1].isSpace())
        --end;
    move_cursor(end, true);
}

void line_model::insert(const QString& text)
{
    to_text();
    remove_selected_text();
    internal_insert(text);
}

void line_model::paste(const QString& text)
{
    if (text.isEmpty() && !has_selection())
        return;
    separate();
    insert(text);
    separate();
}

void line_model::backspace()
{
    if (!has_selection() && cursor_ == 0)
        return; // nothing to delete, and a number stays one
    to_text();
    if (has_selection()) {
        remove_selected_text();
    } else if (cursor_ > 0) {
        // One code point at a time, so a cluster can be taken apart from its end.
        const bool pair = cursor_ > 1 && text_[cursor_ - 1].isLowSurrogate()
                          && text_[cursor_ - 2].isHighSurrogate();
        const qsizetype length = pair ? 2 : 1;
        cursor_ -= length;
        internal_delete(length, true);
    }
}

void line_model::del()
{
    if (!has_selection() && cursor_ >= size())
        return; // nothing to delete, and a number stays one
    to_text();
    if (has_selection())
        remove_selected_text();
    else
        internal_delete(next_character(cursor_) - cursor_, false);
}

void line_model::remove_selected_text()
{
    if (!has_selection())
        return;
    to_text();
    separate();
    add_command({kind::set_selection, cursor_, {}, sel_start_, sel_end_});
    const qsizetype start = sel_start_;
    const qsizetype length = sel_end_ - sel_start_;
    add_command({kind::remove_selection, start, text_.mid(start, length)});
    if (cursor_ > start)
        cursor_ -= std::min(cursor_, sel_end_) - start;
    deselect();
    replace(start, length, {});
}

void line_model::undo()
{
    if (!can_undo())
        return;
    deselect();
    while (undo_state_ > 0) {
        const command c = history_[--undo_state_];
        switch (c.type) {
        case kind::separator:
            continue;
        case kind::insert:
            // What was inserted is kept from now on, for redo.
            history_[undo_state_].text = text_.mid(c.position, c.length);
            replace(c.position, c.length, {});
            cursor_ = c.position;
            break;
        case kind::set_selection:
            sel_start_ = c.sel_start;
            sel_end_ = c.sel_end;
            cursor_ = c.position;
            break;
        case kind::remove:
        case kind::remove_selection:
            replace(c.position, 0, c.text);
            cursor_ = c.position + c.text.size();
            break;
        case kind::del:
            replace(c.position, 0, c.text);
            cursor_ = c.position;
            break;
        }
        if (undo_state_ > 0) {
            const kind next = history_[undo_state_ - 1].type;
            if (next != c.type && next < kind::remove_selection
                && (c.type < kind::remove_selection || next == kind::separator))
                break;
        }
    }
}

void line_model::redo()
{
    if (!can_redo())
        return;
    deselect();
    while (undo_state_ < history_.size()) {
        const command c = history_[undo_state_++];
        switch (c.type) {
        case kind::insert:
            replace(c.position, 0, c.text);
            cursor_ = c.position + c.length;
            history_[undo_state_ - 1].text.clear(); // in the text again
            break;
        case kind::separator:
        case kind::set_selection:
            sel_start_ = c.sel_start;
            sel_end_ = c.sel_end;
            cursor_ = c.position;
            break;
        case kind::remove:
        case kind::del:
        case kind::remove_selection:
            replace(c.position, c.text.size(), {});
            deselect();
            cursor_ = c.position;
            break;
        }
        if (undo_state_ < history_.size()) {
            const kind next = history_[undo_state_].type;
            if (next != c.type && c.type < kind::remove_selection && next != kind::separator
                && (next < kind::remove_selection || c.type == kind::separator))
                break;
        }
    }
}

// A number's text is a "-" perhaps, then digits: each character a cluster of its own, the sign a
// word of its own.
qsizetype line_model::next_character(qsizetype position) const
{
    if (position >= size())
        return position;
    if (number_)
        return position + 1;
    return grapheme_boundary(text_, position, true);
}

qsizetype line_model::previous_character(qsizetype position) const
{
    if (position <= 0)
        return position;
    if (number_)
        return position - 1;
    return grapheme_boundary(text_, position, false);
}

qsizetype line_model::next_word(qsizetype position) const
{
    const qsizetype size = this->size();
    if (position < 0 || position >= size)
        return position;
    if (number_)
        return position == 0 && number_->value() < 0 ? 1 : size;
    if (word_separator(text_[position])) {
        while (position < size && word_separator(text_[position]))
            ++position;
    } else {
        while (position < size && !text_[position].isSpace() && !word_separator(text_[position]))
            ++position;
    }
    while (position < size && text_[position].isSpace())
        ++position;
    return position;
}

qsizetype line_model::previous_word(qsizetype position) const
{
    if (position <= 0 || position > size())
        return position;
    if (number_) {
        const qsizetype digits_start = number_->value() < 0 ? 1 : 0;
        return position > digits_start ? digits_start : 0;
    }
    while (position > 0 && text_[position - 1].isSpace())
        --position;
    if (position > 0 && word_separator(text_[position - 1])) {
        while (position > 0 && word_separator(text_[position - 1]))
            --position;
    } else {
        while (position > 0 && !text_[position - 1].isSpace()
               && !word_separator(text_[position - 1]))
            --position;
    }
    return position;
}

void line_model::add_command(command c)
{
    history_.erase(history_.begin() + static_cast<std::ptrdiff_t>(undo_state_), history_.end());
    if (separator_ && undo_state_ > 0 && history_.back().type != kind::separator)
        history_.push_back({kind::separator, cursor_, {}, sel_start_, sel_end_});
    separator_ = false;
    // A run of typing, or of deleting, is kept as one command with all its text.
    if (!history_.empty() && history_.back().type == c.type) {
        command& last = history_.back();
        if (c.type == kind::insert && last.position + last.length == c.position) {
            last.length += c.length;
            undo_state_ = history_.size();
            return;
        }
        if (c.type == kind::remove && c.position + c.text.size() == last.position) {
            last.text.prepend(c.text);
            last.position = c.position;
            undo_state_ = history_.size();
            return;
        }
        if (c.type == kind::del && c.position == last.position) {
            last.text += c.text;
            undo_state_ = history_.size();
            return;
        }
    }
    history_.push_back(std::move(c));
    undo_state_ = history_.size();
}

void line_model::internal_insert(const QString& text)
{
    if (text.isEmpty())
        return;
    add_command({kind::insert, cursor_, {}, -1, -1, text.size()});
    const qsizetype at = cursor_;
    cursor_ += text.size();
    replace(at, 0, text);
}

void line_model::internal_delete(qsizetype length, bool was_backspace)
{
    length = std::min(length, text_.size() - cursor_);
    if (length <= 0)
        return;
    add_command({was_backspace ? kind::remove : kind::del, cursor_, text_.mid(cursor_, length)});
    replace(cursor_, length, {});
}

void line_model::replace(qsizetype position, qsizetype length, const QString& inserted)
{
    const QString removed = length > 0 ? text_.mid(position, length) : QString();
    // The whole text replaced, as by a paste into an empty field, shares the new one: a long
    // paste is not copied again on the window's thread.
    if (position == 0 && length == text_.size())
        text_ = inserted;
    else
        text_.replace(position, length, inserted);
    ++revision_;
    if (on_change)
        on_change(position, removed, inserted);
}
