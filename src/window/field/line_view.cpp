// The display field's view: lays out the text around the cursor and scrolls it into place.
#include "window/field/line_view.h"

#include "window/field/line_edit_changes.h"

#include <QTextLine>

#include <algorithm>

namespace {

constexpr qsizetype first_reach = 256; // characters laid out either side of the cursor
constexpr qsizetype largest_reach = 1 << 16;

// Control characters are shown as spaces, as the line edit shows them, and so are object
// replacements where the running Qt's line edit shows them so.
QString shown_text(QStringView text)
{
    const bool replacement_as_space = !running_line_edit().object_replacement_shown;
    QString shown = text.toString();
    for (QChar& c : shown) {
        if ((c.unicode() < 0x20 && c.unicode() != 0x09) || c == QChar::LineSeparator
            || c == QChar::ParagraphSeparator
            || (replacement_as_space && c == QChar::ObjectReplacementCharacter))
            c = QLatin1Char(' ');
    }
    return shown;
}

bool joins_previous(QChar c)
{
    return c.isLowSurrogate() || c.isMark() || c.unicode() == 0x200d
           || (c.unicode() >= 0xfe00 && c.unicode() <= 0xfe0f);
}

// The first position from `from` on that is not ASCII or is an ASCII letter: everything before
// it is weak or neutral. In blocks with no branch inside, which the compiler vectorises, for
// long runs of digits.
qsizetype skip_weak_ascii(const QString& text, qsizetype from)
{
    const char16_t* units = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype size = text.size();
    const auto stops = [](unsigned c) { return c >= 0x80u || ((c | 0x20u) - 'a') < 26u; };
    qsizetype i = from;
    for (; i + 64 <= size; i += 64) {
        unsigned stop = 0;
        for (int k = 0; k < 64; ++k) {
            const unsigned c = units[i + k];
            stop |= unsigned(c >= 0x80u) | unsigned(((c | 0x20u) - 'a') < 26u);
        }
        if (stop)
            break;
    }
    while (i < size && !stops(units[i]))
        ++i;
    return i;
}

// The direction of the first strong character outside isolates, as the line edit reads it.
// `from` is where the weak ASCII at the start ends.
Qt::LayoutDirection first_strong_direction(const QString& text, qsizetype from,
                                           Qt::LayoutDirection otherwise)
{
    int isolates = 0;
    const qsizetype size = text.size();
    for (qsizetype i = from; i < size; i = isolates == 0 ? skip_weak_ascii(text, i + 1) : i + 1) {
        const char16_t unit = text[i].unicode();
        if (unit < 0x80) {
            if (isolates == 0 && ((unit | 0x20) >= 'a' && (unit | 0x20) <= 'z'))
                return Qt::LeftToRight;
            continue;
        }
        char32_t code = unit;
        if (QChar::isHighSurrogate(unit) && i + 1 < size && text[i + 1].isLowSurrogate())
            code = QChar::surrogateToUcs4(unit, text[++i].unicode());
        else if (QChar::isSurrogate(unit))
            continue; // half a pair has no direction
        switch (QChar::direction(code)) {
        case QChar::DirRLI:
        case QChar::DirLRI:
        case QChar::DirFSI:
            ++isolates;
            break;
        case QChar::DirPDI:
            if (isolates > 0)
                --isolates;
            break;
        case QChar::DirL:
            if (isolates == 0)
                return Qt::LeftToRight;
            break;
        case QChar::DirR:
        case QChar::DirAL:
            if (isolates == 0)
                return Qt::RightToLeft;
            break;
        default:
            break;
        }
    }
    return size == 0 ? otherwise : Qt::LeftToRight;
}

} // namespace

qsizetype clean_cut(const line_model& model, qsizetype at, bool backwards)
{
    if (model.number())
        return at;
    const QString& text = model.text();
    for (int steps = 0; steps < 32 && at > 0 && at < text.size() && joins_previous(text[at]);
         ++steps)
        at += backwards ? -1 : 1;
    return at;
}

void line_view::text_changed(qsizetype position, const QString& removed, const QString& inserted)
{
    shown.valid = false;
    direction_known = false;
    weak_prefix = std::min(weak_prefix, position);
    if (anchor_known && anchor_position > position)
        anchor_position = std::max(position, anchor_position - removed.size() + inserted.size());
}

Qt::LayoutDirection line_view::text_direction(Qt::LayoutDirection otherwise)
{
    if (!direction_known && model.number()) {
        direction = Qt::LeftToRight; // digits and a sign, as any text of weak characters only
        direction_known = true;
        // All of it, once it is text: a digit typed after it looks at that digit alone.
        weak_prefix = model.size();
    } else if (!direction_known) {
        weak_prefix = skip_weak_ascii(model.text(), weak_prefix);
        direction = first_strong_direction(model.text(), weak_prefix, otherwise);
        direction_known = true;
    }
    return direction;
}

// Lays out the stretch around the cursor if the one laid out no longer serves, then scrolls it
// as the line edit scrolls its whole line: the cursor stays in view, and text that fits is
// aligned to its side.
// Whether the stretch laid out no longer serves: the cursor has gone out of it, or near an edge
// of it that is not the text's.
bool line_view::lays_out_anew() const
{
    const qsizetype cursor = model.cursor();
    const qsizetype size = model.size();
    return !shown.valid || cursor < shown.start || cursor > shown.end
           || (shown.start > 0 && cursor - shown.start < first_reach / 4)
           || (shown.end < size && shown.end - cursor < first_reach / 4);
}

std::optional<std::pair<qsizetype, qsizetype>> line_view::stretch_needed() const
{
    if (!lays_out_anew())
        return std::nullopt;
    const qsizetype cursor = model.cursor();
    return std::pair(clean_cut(model, std::max<qsizetype>(0, cursor - first_reach), true),
                     clean_cut(model, std::min(model.size(), cursor + first_reach), false));
}

void line_view::update_view(const line_frame& frame)
{
    const qsizetype cursor = model.cursor();
    const qsizetype size = model.size();
    if (lays_out_anew())
        lay_out(cursor, frame);

    const qreal width = frame.width;
    const bool forward = text_direction(frame.direction) == Qt::LeftToRight;
    const QTextLine line = shown.layout->lineAt(0);
    const qreal exact_cursor_x =
        preedit.text.isEmpty()
            ? x_of(cursor)
            : line.cursorToX(static_cast<int>(cursor - shown.start + preedit.cursor));
    const qreal cursor_x = qRound(exact_cursor_x); // the line edit scrolls by whole pixels
    const qreal used = qRound(line.naturalTextWidth()) + 1;
    const bool left_end = forward ? shown.start == 0 : shown.end == size;
    const bool right_end = forward ? shown.end == size : shown.start == 0;

    qreal scroll = 0;
    if (anchor_known && anchor_position >= shown.start && anchor_position <= shown.end)
        scroll = x_of(anchor_position) - anchor_x;
    else if (anchor_known)
        // A jump out of the old view: the cursor comes in at the edge it jumped past.
        scroll = (anchor_position < shown.start) == forward ? cursor_x - width + 1 : cursor_x;

    if (left_end && right_end && used <= width) {
        scroll = forward ? 0 : used - width + 1;
    } else if (cursor_x - scroll >= width) {
        scroll = cursor_x - width + 1;
    } else if (cursor_x - scroll < 0 && scroll < used) {
        scroll = cursor_x;
    } else if (right_end && used - scroll < width) {
        scroll = used - width + 1;
    } else if (left_end) {
        scroll = std::max<qreal>(0, scroll);
    }
    shown.scroll = scroll;
    anchor_position = cursor;
    anchor_x = exact_cursor_x - scroll;
    anchor_known = true;
}

void line_view::lay_out(qsizetype around, const line_frame& frame)
{
    const qsizetype size = model.size();
    const qreal width = frame.width;
    const bool forward = text_direction(frame.direction) == Qt::LeftToRight;
    const bool with_preedit = !preedit.text.isEmpty() && around == model.cursor();
    for (qsizetype reach = first_reach;; reach *= 4) {
        shown.start = clean_cut(model, std::max<qsizetype>(0, around - reach), true);
        shown.end = clean_cut(model, std::min(size, around + reach), false);
        auto layout = std::make_unique<QTextLayout>(
            shown_text(model.mid(shown.start, shown.end - shown.start)), frame.font);
        QTextOption option;
        option.setTextDirection(text_direction(frame.direction));
        option.setFlags(QTextOption::IncludeTrailingSpaces);
        layout->setTextOption(option);
        layout->setCacheEnabled(true);
        if (with_preedit) {
            layout->setPreeditArea(static_cast<int>(around - shown.start), preedit.text);
            QList<QTextLayout::FormatRange> formats = preedit.formats;
            for (QTextLayout::FormatRange& range : formats)
                range.start += static_cast<int>(around - shown.start);
            layout->setFormats(formats);
        }
        layout->beginLayout();
        const QTextLine line = layout->createLine();
        layout->endLayout();
        shown.layout = std::move(layout);
        shown.valid = true;

        const qreal x = line.cursorToX(static_cast<int>(around - shown.start));
        const qreal natural = line.naturalTextWidth();
        const bool left_end = forward ? shown.start == 0 : shown.end == size;
        const bool right_end = forward ? shown.end == size : shown.start == 0;
        if (((x >= width || left_end) && (natural - x >= width || right_end))
            || reach >= largest_reach)
            return;
    }
}

int line_view::cursor_index() const
{
    return static_cast<int>(model.cursor() - shown.start
                            + (preedit.text.isEmpty() ? 0 : preedit.cursor));
}

std::optional<std::pair<qreal, qreal>> line_view::character_x(qsizetype position) const
{
    if (position < shown.start || position >= shown.end)
        return std::nullopt;
    return std::pair(x_of(position) - shown.scroll,
                     x_of(model.next_character(position)) - shown.scroll);
}

QList<QTextLayout::FormatRange> line_view::selection(const QTextCharFormat& format) const
{
    QList<QTextLayout::FormatRange> selections;
    if (model.has_selection()) {
        const qsizetype from = std::max(model.selection_start(), shown.start);
        const qsizetype to = std::min(model.selection_end(), shown.end);
        if (from < to) {
            QTextLayout::FormatRange range;
            range.start = static_cast<int>(from - shown.start);
            range.length = static_cast<int>(to - from);
            range.format = format;
            selections << range;
        }
    }
    return selections;
}

qreal line_view::x_of(qsizetype position) const
{
    qsizetype at = position - shown.start;
    if (!preedit.text.isEmpty() && position > model.cursor())
        at += preedit.text.size();
    return shown.layout->lineAt(0).cursorToX(static_cast<int>(at));
}

qsizetype line_view::position_at_x(qreal x) const
{
    const int at = shown.layout->lineAt(0).xToCursor(x + shown.scroll);
    return std::clamp<qsizetype>(shown.start + at, shown.start, shown.end);
}
