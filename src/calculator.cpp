// The program: the calculator window and the event loop, until the window is closed.
#include "window/calculator_window.h"

#include <QApplication>

int main(int, char** argv)
{
    // The program takes no arguments, so none reach Qt either.
    int argc = 1;
    QApplication app(argc, argv);
    calculator_window window;
    window.root.show();
    return app.exec();
}
