// Where the platform's line edit changed from one Qt release to the next, for the Qt the program
// runs on: its library may be newer than the headers the program was built with.
#include "window/field/line_edit_changes.h"

#include <QLibraryInfo>
#include <QVersionNumber>

const line_edit_changes& running_line_edit()
{
    static const line_edit_changes changes = [] {
        const QVersionNumber running = QLibraryInfo::version();
        const bool qt_6_8 = running >= QVersionNumber(6, 8);
        return line_edit_changes{qt_6_8, qt_6_8};
    }();
    return changes;
}
