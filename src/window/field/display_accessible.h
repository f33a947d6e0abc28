// The display field as a screen reader sees it: one editable line of text named "display", with
// its text, caret and selection.
#pragma once

class QAccessibleInterface;
class QObject;
class QString;

// Installed once with QAccessible::installFactory; answers for display fields only.
QAccessibleInterface* display_accessible_factory(const QString& class_name, QObject* object);
