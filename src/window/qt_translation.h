// Qt's own texts in the desktop's language: the field's context menu with its shortcuts, and
// what a screen reader is told of the field's actions.
#pragma once

#include <QLibraryInfo>
#include <QString>
#include <QTranslator>

// Installs Qt's translation of its own texts (qtbase) for the desktop's language from folder:
// that one file, none where the language is English or the file is missing, the texts then
// staying Qt's English. Returns the translator installed, owned by the application, or null.
QTranslator*
install_qt_translation(const QString& folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath));
