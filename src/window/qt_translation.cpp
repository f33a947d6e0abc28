// Qt's own texts in the desktop's language: the field's context menu with its shortcuts, and
// what a screen reader is told of the field's actions.
#include "window/qt_translation.h"

#include <QGuiApplication>
#include <QLocale>

QTranslator* install_qt_translation(const QString& folder)
{
    const QLocale locale = QLocale::system();
    // The desktop's first language decides: English, or none, is Qt's own text, without a file
    // (Qt's English file would only repeat it).
    if (locale.language() == QLocale::English || locale.language() == QLocale::C)
        return nullptr;
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
        delete translator;
        return nullptr;
    }
    // A translation into a right-to-left language would also turn the application's layout
    // round; the window keeps its grid as it is in every language, "7" at the left.
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    QCoreApplication::installTranslator(translator);
    return translator;
}
