// The program: the calculator window and the event loop, until the window is closed.
#include "logic/threads/thread_stacks.h"
#include "window/calculator_window.h"
#include "window/presses/freed_memory.h"
#include "window/qt_translation.h"

#include <QApplication>

#include <cstdlib>

int main(int, char** argv)
{
    // Both before Qt starts its threads.
    keep_freed_memory();
    use_short_thread_stacks();
    // The program takes no arguments, so none reach Qt either.
    int argc = 1;
    QApplication app(argc, argv);
    install_qt_translation();
    calculator_window window;
    window.root.show();
    const int status = app.exec();
    // Qt 6.4 on Wayland may hang stopping its event threads as it tears the connection down:
    // there the program ends without the teardown, whose memory goes with the process anyway.
    if (QGuiApplication::platformName() == QLatin1String("wayland"))
        std::exit(status);
    return status;
}
