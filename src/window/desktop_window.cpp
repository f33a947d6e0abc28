// How the window presents itself to the desktop: its icon, and a frame to assistive technologies.
#include "window/desktop_window.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QResource>

namespace {

// Qt reports a bare top-level QWidget as a client area (an AT-SPI filler), which a screen reader
// passes over when the window is activated; as a window it is a frame, announced by its title.
QAccessibleInterface* top_level_as_window(const QString& class_name, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget == nullptr || !widget->isWindow() || class_name != QLatin1String("QWidget"))
        return nullptr;
    return new QAccessibleWidget(widget, QAccessible::Window);
}

} // namespace

void present_to_desktop(QWidget& root, const QString& title)
{
    QGuiApplication::setDesktopFileName(QLatin1String(desktop_id));
    QAccessible::installFactory(top_level_as_window); // once: a second install is ignored
    // Only now: from Qt 6.8 on a new title makes the window's accessible interface, to tell a
    // screen reader of the name, and Qt keeps the first one made for the window's life.
    root.setWindowTitle(title);
    // Pixels drawn from the scalable icon when the program was built: the scalable one itself
    // would bring in the SVG renderer at every start. Menus show the installed scalable icon.
    QIcon icon;
    for (int size : {CALCULATOR_ICON_SIZES}) {
        const QResource pixels(QString(":/icons/%1.argb").arg(size));
        const QImage image(pixels.data(), size, size, QImage::Format_ARGB32_Premultiplied);
        icon.addPixmap(QPixmap::fromImage(image));
    }
    root.setWindowIcon(icon);
}
