// The window on a real X server as a desktop shows it: its icon, what a screen reader is told,
// and screenshots in the light and a dark palette, at whatever QT_SCALE_FACTOR the run is given.
#include "window/calculator_window.h"
#include "window/desktop_window.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFontMetrics>
#include <QImage>
#include <QPalette>
#include <QScreen>
#include <QTest>

#include <cmath>
#include <memory>

namespace {

// What a desktop's dark theme hands the program: dark window and buttons, light text.
QPalette dark_palette()
{
    QPalette palette(QColor(0x45, 0x47, 0x4a), QColor(0x2f, 0x31, 0x34));
    palette.setColor(QPalette::Base, QColor(0x1e, 0x1f, 0x21));
    return palette;
}

// A screenshot in device pixels, and positions in the window's own (logical) pixels.
struct screenshot {
    QImage image;
    qreal scale;

    QRgb at(qreal x, qreal y) const
    {
        return image.pixel(int(std::floor(x * scale)), int(std::floor(y * scale)));
    }
};

// Device pixels from `x` along a row (or column) while the colour stays `colour`.
int run_length(const QImage& image, QPoint from, QPoint step, QRgb colour)
{
    int n = 0;
    for (QPoint p = from; image.rect().contains(p) && image.pixel(p) == colour; p += step)
        ++n;
    return n;
}

QString hex(QRgb colour)
{
    return QColor(colour).name();
}

} // namespace

class desktop_test : public QObject {
    Q_OBJECT

    std::unique_ptr<calculator_window> window;
    QPalette saved_palette;

private slots:
    void init();
    void cleanup();
    void window_is_a_frame_named_by_its_title();
    void window_has_the_program_icon();
    void look_data();
    void look();
};

void desktop_test::init()
{
    saved_palette = QApplication::palette();
}

void desktop_test::cleanup()
{
    window.reset();
    QApplication::setPalette(saved_palette);
}

void desktop_test::window_is_a_frame_named_by_its_title()
{
    window = std::make_unique<calculator_window>();
    QAccessibleInterface* root = QAccessible::queryAccessibleInterface(&window->root);
    QVERIFY(root);
    QCOMPARE(root->role(), QAccessible::Window); // a frame over AT-SPI
    QCOMPARE(root->text(QAccessible::Name), QString("Simple Calculator"));
    // Still the parent of the display and the sixteen buttons, in the order of creation.
    QCOMPARE(root->childCount(), 17);
    QCOMPARE(root->child(0)->object(), window->e);
    QCOMPARE(root->child(0)->parent(), root);
    // Only the top-level window is made one: the widgets in it keep their own roles.
    QVERIFY(root->child(0)->role() != QAccessible::Window);
    QCOMPARE(root->child(16)->role(), QAccessible::Button);
}

void desktop_test::window_has_the_program_icon()
{
    window = std::make_unique<calculator_window>();
    const QIcon icon = window->root.windowIcon();
    QVERIFY(!icon.isNull());
    for (int size : {16, 32, 64}) { // drawn from the scalable icon at the sizes desktops use
        const QImage image = icon.pixmap(QSize(size, size), 1.0).toImage();
        QCOMPARE(image.width(), size);
        QVERIFY2(image.pixelColor(size / 2, size / 2).alpha() == 255, "an empty picture");
    }
    QCOMPARE(QGuiApplication::desktopFileName(), QString(desktop_id));
}

void desktop_test::look_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

// The display's 5-pixel border and 10-pixel margin, and the sizes in characters and lines, hold
// in device pixels at the scale factor; the colours are the palette's, light or dark.
void desktop_test::look()
{
    QFETCH(bool, dark);
    if (dark)
        QApplication::setPalette(dark_palette());
    window = std::make_unique<calculator_window>();
    QWidget& root = window->root;
    root.show();
    QVERIFY(QTest::qWaitForWindowExposed(&root));

    const QPalette palette = root.palette();
    const QRgb background = palette.color(QPalette::Window).rgb();
    const QRgb base = palette.color(QPalette::Base).rgb(); // the desktop's, not the field's own
    QCOMPARE(dark, QColor(background).lightness() < 128);
    screenshot shot{{}, root.devicePixelRatio()};
    // The X server has the pixels once the window has painted its background.
    QTRY_VERIFY((shot.image = root.screen()->grabWindow(root.winId()).toImage(),
                 !shot.image.isNull() && shot.at(1, 1) == background));
    QTest::qWait(50);
    shot.image = root.screen()->grabWindow(root.winId()).toImage();
    const QString name = QString("window-%1x-%2.png").arg(shot.scale).arg(dark ? "dark" : "light");
    QVERIFY(shot.image.save(QDir::current().filePath(name)));
    QCOMPARE(shot.image.size(), root.size() * shot.scale);

    const auto px = [&](int logical) { return int(std::lround(logical * shot.scale)); };
    const QImage& image = shot.image;

    // The display: a 10-pixel margin of window background around it, on all four sides.
    const QRect e = window->e->geometry();
    QCOMPARE(e.topLeft(), QPoint(10, 10));
    const int middle_row = px(e.top()) + px(e.height()) / 2;
    const int middle_column = px(e.left()) + px(e.width()) / 2;
    QCOMPARE(run_length(image, {0, middle_row}, {1, 0}, background), px(10));
    QCOMPARE(run_length(image, {middle_column, 0}, {0, 1}, background), px(10));
    const QPoint right_end(px(e.left() + e.width()), middle_row);
    const QPoint bottom_end(middle_column, px(e.top() + e.height()));
    QVERIFY(run_length(image, right_end, {1, 0}, background) >= px(10));
    QCOMPARE(run_length(image, bottom_end, {0, 1}, background), px(10)); // then the buttons

    // Its border: 5 pixels of one colour on each side, then the field's own background. The lit
    // (right and bottom) sides of the inset border may have the field's colour in a light
    // palette, and then cannot be told from it; the shaded sides always can.
    struct side {
        const char* name;
        QPoint edge; // the outermost pixel of the border, and the step inwards
        QPoint inwards;
        bool shaded;
    };
    const side sides[] = {
        {"left", {px(e.left()), middle_row}, {1, 0}, true},
        {"top", {middle_column, px(e.top())}, {0, 1}, true},
        {"right", right_end - QPoint(1, 0), {-1, 0}, false},
        {"bottom", bottom_end - QPoint(0, 1), {0, -1}, false},
    };
    for (const side& s : sides) {
        const QRgb border = image.pixel(s.edge);
        QVERIFY2(border != background && (border != base || !s.shaded),
                 qPrintable(QString("%1 border %2").arg(s.name, hex(border))));
        if (border == base)
            continue;
        QCOMPARE(run_length(image, s.edge, s.inwards, border), px(5));
        const QRgb inside = image.pixel(s.edge + px(5) * s.inwards);
        QVERIFY2(inside == base, qPrintable(QString("inside the %1 border %2, not the base %3")
                                                .arg(s.name, hex(inside), hex(base))));
    }

    // Sizes in characters and lines of the widgets' fonts. The margins and borders above pin the
    // field's edges on the screen to its geometry; the "=" button is measured below.
    const int zero = window->e->fontMetrics().horizontalAdvance(QLatin1Char('0'));
    const int text_width = e.width() - 2 * 5;
    QVERIFY2(text_width >= 55 * zero && text_width < 56 * zero,
             qPrintable(QString::number(e.width())));
    QVERIFY(e.height() >= window->e->fontMetrics().height() + 2 * 5);
    for (QPushButton* button : window->buttons) {
        const QFontMetrics metrics = button->fontMetrics();
        const int characters = button->objectName() == "buttone" ? 49 : 15;
        const int padding = button->width() - characters * metrics.horizontalAdvance('0');
        QVERIFY2(padding >= 0 && padding < 40, qPrintable(button->objectName()));
        QVERIFY(button->height() >= 3 * metrics.lineSpacing());
    }
    QPushButton* equals = window->buttons.back();
    const QRect g = equals->geometry();
    const int equals_row = px(g.top()) + px(g.height()) / 2;
    const int left_space = run_length(image, {0, equals_row}, {1, 0}, background);
    const int right_space = run_length(image, {image.width() - 1, equals_row}, {-1, 0}, background);
    QCOMPARE(image.width() - left_space - right_space, px(g.width()));

    // The buttons' faces and labels follow the palette too.
    const QRgb face = shot.at(g.left() + g.width() / 4, g.center().y());
    QCOMPARE(dark, QColor(face).lightness() < 128);
    int label_pixels = 0;
    for (int x = px(g.left()); x < px(g.right()); ++x)
        for (int y = px(g.top()); y < px(g.bottom()); ++y)
            label_pixels += (QColor(image.pixel(x, y)).lightness() > 128) == dark;
    QVERIFY2(label_pixels > 0, "no label in the button's text colour");
}

QTEST_MAIN(desktop_test)
#include "desktop_test.moc"
