// The display field as a screen reader sees it: one editable line of text named "display", with
// its text, caret and selection.
#include "window/field/display_accessible.h"

#include "window/field/display_edit.h"

#include <QAccessibleWidget>

namespace {

class display_accessible : public QAccessibleWidget,
                           public QAccessibleTextInterface,
                           public QAccessibleEditableTextInterface {
public:
    explicit display_accessible(display_edit* edit)
        : QAccessibleWidget(edit, QAccessible::EditableText)
    {
    }

    display_edit* edit() const { return static_cast<display_edit*>(widget()); }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return edit()->text();
        return QAccessibleWidget::text(t);
    }

    void setText(QAccessible::Text t, const QString& text) override
    {
        if (t != QAccessible::Value) {
            QAccessibleWidget::setText(t, text);
            return;
        }
        edit()->selectAll();
        edit()->insert(text);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.editable = true;
        state.selectableText = true;
        return state;
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        if (type == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    void selection(int index, int* start, int* end) const override
    {
        *start = *end = 0;
        if (index == 0 && edit()->hasSelectedText()) {
            *start = static_cast<int>(edit()->selectionStart());
            *end = static_cast<int>(edit()->selectionEnd());
        }
    }
    int selectionCount() const override { return edit()->hasSelectedText() ? 1 : 0; }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int index) override
    {
        if (index == 0)
            edit()->deselect();
    }
    void setSelection(int index, int start, int end) override
    {
        if (index == 0)
            edit()->setSelection(start, end - start);
    }
    int cursorPosition() const override { return static_cast<int>(edit()->cursorPosition()); }
    void setCursorPosition(int position) override { edit()->setCursorPosition(position); }
    QString text(int start, int end) const override { return edit()->mid(start, end - start); }
    int characterCount() const override { return static_cast<int>(edit()->size()); }
    QRect characterRect(int offset) const override
    {
        const QRect r = edit()->characterRect(offset);
        return r.isNull() ? r : QRect(edit()->mapToGlobal(r.topLeft()), r.size());
    }
    int offsetAtPoint(const QPoint& point) const override
    {
        return static_cast<int>(edit()->positionAt(edit()->mapFromGlobal(point)));
    }
    void scrollToSubstring(int start, int end) override
    {
        edit()->setCursorPosition(end);
        edit()->setCursorPosition(start);
    }
    QString attributes(int offset, int* start, int* end) const override
    {
        *start = *end = offset;
        return {};
    }

    void deleteText(int start, int end) override
    {
        edit()->setSelection(start, end - start);
        edit()->del();
    }
    void insertText(int offset, const QString& text) override
    {
        edit()->setCursorPosition(offset);
        edit()->insert(text);
    }
    void replaceText(int start, int end, const QString& text) override
    {
        edit()->setSelection(start, end - start);
        edit()->insert(text);
    }
};

} // namespace

QAccessibleInterface* display_accessible_factory(const QString&, QObject* object)
{
    if (auto* edit = qobject_cast<display_edit*>(object))
        return new display_accessible(edit);
    return nullptr;
}
