// The calculator's window with no logic behind it: the same title, the same line edit and
// sixteen push buttons at the same sizes in the same grid, nothing connected but "=", which
// shows one number as wide as the field or another in turn. The floor for start-up, memory, a
// button click, and a click that changes what the field shows.
#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>

#include <limits>

namespace {

struct button_row {
    const char* label;
    int width, row, column, span;
};

constexpr button_row buttons[] = {
    {"7", 15, 1, 0, 1}, {"8", 15, 1, 1, 1}, {"9", 15, 1, 2, 1},     {"4", 15, 2, 0, 1},
    {"5", 15, 2, 1, 1}, {"6", 15, 2, 2, 1}, {"1", 15, 3, 0, 1},     {"2", 15, 3, 1, 1},
    {"3", 15, 3, 2, 1}, {"0", 15, 4, 0, 1}, {"+", 15, 4, 1, 1},     {"-", 15, 4, 2, 1},
    {"*", 15, 5, 0, 1}, {"/", 15, 5, 1, 1}, {"Clear", 15, 5, 2, 1}, {"=", 49, 6, 0, 3},
};

QSize text_size(const QWidget& widget, int characters, int lines)
{
    const QFontMetrics metrics = widget.fontMetrics();
    return {characters * metrics.horizontalAdvance(QLatin1Char('0')),
            lines * metrics.lineSpacing()};
}

} // namespace

int main(int, char** argv)
{
    int argc = 1;
    QApplication app(argc, argv);
    QWidget root;
    root.setWindowTitle("Simple Calculator");

    auto* e = new QLineEdit(&root);
    e->setMaxLength(std::numeric_limits<int>::max());
    e->setStyleSheet("QLineEdit { border: 5px inset palette(mid); }");
    e->setFixedSize(text_size(*e, 55, 1).width() + 2 * (5 + 2), e->sizeHint().height());

    auto* grid = new QGridLayout(&root);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    auto* display_cell = new QHBoxLayout;
    display_cell->setContentsMargins(10, 10, 10, 10);
    display_cell->addWidget(e, 0, Qt::AlignCenter);
    grid->addLayout(display_cell, 0, 0, 1, 3);

    for (const button_row& row : buttons) {
        auto* button = new QPushButton(row.label, &root);
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        button->setFixedSize(button->style()->sizeFromContents(
            QStyle::CT_PushButton, &option, text_size(*button, row.width, 3), button));
        grid->addWidget(button, row.row, row.column, 1, row.span, Qt::AlignCenter);
        if (QLatin1String(row.label) == QLatin1String("="))
            QObject::connect(button, &QPushButton::clicked, e, [e, shown = false]() mutable {
                shown = !shown;
                e->setText(QString(55, shown ? QLatin1Char('7') : QLatin1Char('3')));
            });
    }
    root.setFocus();
    root.show();
    return app.exec();
}
