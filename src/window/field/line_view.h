// The display field's view: the stretch of text laid out, where it sits, and positions in it.
#pragma once

#include "window/field/line_model.h"

#include <QFont>
#include <QList>
#include <QString>
#include <QTextLayout>

#include <memory>
#include <optional>
#include <utility>

// An input method's text being composed: shown at the cursor, not yet part of the text.
struct preedit_state {
    QString text;
    qsizetype cursor = 0; // in the composed text
    bool hides_cursor = false;
    QList<QTextLayout::FormatRange> formats;
};

// What the view takes from the field each time it lays out: the field's font, the width of its
// line, and the direction of a text with no strong character in it.
struct line_frame {
    QFont font;
    qreal width = 0;
    Qt::LayoutDirection direction = Qt::LeftToRight;
};

// A cut in the text for the laid-out stretch, or for the part an input method sees, moved off the
// middle of a surrogate pair or a cluster so that the characters next to it are shaped as they are
// in the whole text. A number's digits join nothing.
qsizetype clean_cut(const line_model& model, qsizetype at, bool backwards);

class line_view {
public:
    line_view(const line_model& model, const preedit_state& preedit)
        : model(model), preedit(preedit)
    {
    }

    // After every change of the text, with where it happened, what went and what came.
    void text_changed(qsizetype position, const QString& removed, const QString& inserted);
    // The composed text, the font or the style changed: lay out anew.
    void invalidate() { shown.valid = false; }
    // The field's size or layout direction changed: lay out anew and read the direction again.
    void frame_changed()
    {
        shown.valid = false;
        direction_known = false;
    }
    // After the program's rewrite of the text: the view is placed afresh, not kept where it was.
    void start_anew() { anchor_known = false; }
    bool is_valid() const { return shown.valid; } // false from a change until the next layout

    Qt::LayoutDirection text_direction(Qt::LayoutDirection otherwise);
    void update_view(const line_frame& frame);
    // The stretch the next update_view lays out, where it lays out anew: its start and end.
    std::optional<std::pair<qsizetype, qsizetype>> stretch_needed() const;

    // What the field paints, as of the last update_view.
    const QTextLayout& layout() const { return *shown.layout; }
    qreal scroll() const { return shown.scroll; } // the layout's x at the left edge of the line
    // Where the cursor is drawn: its position in the layout, the composed text's cursor included.
    int cursor_index() const;
    // Where a character is drawn: the x of the positions before and after it, from the line's
    // left edge; nothing for a character out of view.
    std::optional<std::pair<qreal, qreal>> character_x(qsizetype position) const;
    // The selected part of the view, in the layout, with the given format; none out of view.
    QList<QTextLayout::FormatRange> selection(const QTextCharFormat& format) const;
    // The position drawn nearest x, from the line's left edge, within the view.
    qsizetype position_at_x(qreal x) const;

private:
    // What is laid out: a stretch of the text around the cursor, wide enough to fill the view
    // on either side, and where it sits on screen.
    struct stretch {
        qsizetype start = 0;
        qsizetype end = 0;
        std::unique_ptr<QTextLayout> layout;
        qreal scroll = 0; // the layout's x at the left edge of the line
        bool valid = false;
    };

    bool lays_out_anew() const;
    void lay_out(qsizetype around, const line_frame& frame);
    qreal x_of(qsizetype position) const; // in the layout, for a position inside the view

    const line_model& model;
    const preedit_state& preedit;
    stretch shown;
    // Where the view was: a text position and its distance from the line's left edge.
    qsizetype anchor_position = 0;
    qreal anchor_x = 0;
    bool anchor_known = false;
    Qt::LayoutDirection direction = Qt::LeftToRight;
    bool direction_known = false;
    qsizetype weak_prefix = 0; // leading characters known to be ASCII digits and such
};
