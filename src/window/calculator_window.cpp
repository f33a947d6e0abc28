// The window: the display field above the sixteen buttons, each bound to its handler.
#include "window/calculator_window.h"

#include "window/button_table.h"
#include "window/desktop_window.h"
#include "window/wayland/wayland_connection.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QStyle>
#include <QStyleOptionButton>

namespace {

constexpr int display_width = 55;  // characters
constexpr int display_border = 5;  // pixels
constexpr int display_margin = 10; // pixels, on each side
constexpr int text_padding = 2;    // pixels between the field's frame and its text

// A size given in characters (the width of "0") and lines of the widget's own font.
QSize text_size(const QWidget& widget, int characters, int lines)
{
    const QFontMetrics metrics = widget.fontMetrics();
    return {characters * metrics.horizontalAdvance(QLatin1Char('0')),
            lines * metrics.lineSpacing()};
}

display_edit* make_display(QWidget& root)
{
    auto* e = new display_edit(&root);
    e->setObjectName("e");
    e->setAccessibleName("display");
    e->setStyleSheet(
        QString("display_edit { border: %1px inset palette(mid); }").arg(display_border));
    e->setFixedSize(text_size(*e, display_width, 1).width() + 2 * (display_border + text_padding),
                    e->sizeHint().height());
    return e;
}

QPushButton* make_button(QWidget& root, const button_row& row, press_runner& runner)
{
    auto* button = new QPushButton(QString::fromUtf8(row.label), &root);
    button->setObjectName(row.name);
    button->setAccessibleName(row.spoken);
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    button->setFixedSize(button->style()->sizeFromContents(
        QStyle::CT_PushButton, &option, text_size(*button, row.width, row.height), button));
    QObject::connect(button, &QPushButton::clicked, button,
                     [command = row.command, &runner] { runner.press(command); });
    return button;
}

} // namespace

calculator_window::calculator_window()
    : e(make_display(root)), display(*e), calc{display}, runner(root, *e, calc)
{
    e->setLongWork([this](const std::function<void()>& work) { runner.run_long(work); });
    present_to_desktop(root, "Simple Calculator");

    auto* grid = new QGridLayout(&root);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    // The grid keeps its natural size at the top left when the window is enlarged.
    grid->setAlignment(Qt::AlignTop | Qt::AlignLeft);

    auto* display_cell = new QHBoxLayout;
    display_cell->setContentsMargins(display_margin, display_margin, display_margin,
                                     display_margin);
    display_cell->addWidget(e, 0, Qt::AlignCenter);
    grid->addLayout(display_cell, 0, 0, 1, 3);

    for (std::size_t i = 0; i < button_table.size(); ++i) {
        const button_row& row = button_table[i];
        buttons[i] = make_button(root, row, runner);
        grid->addWidget(buttons[i], row.row, row.column, 1, row.span, Qt::AlignCenter);
    }

    // No widget takes the keyboard until the user gives it focus: the window holds it itself.
    root.setFocus();
    // Before the first press: the serial of each is needed to offer a copy on Wayland.
    start_wayland_connection();
}
