// How the window presents itself to the desktop: its icon, and a frame to assistive technologies.
#pragma once

#include <QWidget>

// The desktop's id of the program: its desktop entry, icon and AppStream component.
inline constexpr const char* desktop_id = CALCULATOR_DESKTOP_ID;

// Gives the top-level window its title and the program's icon and makes it a window (an AT-SPI
// frame, named by its title) to screen readers; sets the application's desktop entry name.
void present_to_desktop(QWidget& root, const QString& title);
