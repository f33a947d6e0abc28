// The program: the calculator window and the event loop, until the window is closed.
#include "window/calculator_window.h"
#include "window/freed_memory.h"

#include <QApplication>

int main(int, char** argv)
{
    keep_freed_memory(); // before Qt starts its threads
    // The program takes no arguments, so none reach Qt either.
    int argc = 1;
    QApplication app(argc, argv);
    calculator_window window;
    window.root.show();
    return app.exec();
}
