// Qt's own texts in the desktop's language, run once under each locale of the table in
// CMakeLists.txt: the field's context menu, shortcuts included, and what a screen reader is told
// of its actions read exactly as Qt's own line edit's do on the same Qt, translated where the
// row says so and in English where it does not; the window's own texts and grid stay as they are.
#include "window/button_table.h"
#include "window/calculator_window.h"
#include "window/qt_translation.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The labels of the menu a right click on the field shows (a separator's is empty), which is
// then closed. The field holds a selected text, so that every entry is there to see.
QStringList shown_menu(QWidget* field)
{
    const QPoint at(5, field->height() / 2);
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, field->mapToGlobal(at));
    QApplication::sendEvent(field, &click);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu)
        return {"no menu shown"};
    QStringList labels;
    for (const QAction* action : menu->actions())
        labels << action->text();
    menu->close();
    return labels;
}

// Each action a screen reader may take on the widget: its name, as it is shown, and described.
QStringList reader_actions(QWidget* widget)
{
    QAccessibleActionInterface* actions =
        QAccessible::queryAccessibleInterface(widget)->actionInterface();
    if (!actions)
        return {"no actions"};
    QStringList texts;
    for (const QString& name : actions->actionNames())
        texts << name + " | " + actions->localizedActionName(name) + " | "
                     + actions->localizedActionDescription(name);
    return texts;
}

struct texts {
    QStringList menu;
    QStringList actions;
};

// What a line edit and the calculator's field show, each holding the same selected text.
texts line_edit_texts()
{
    QLineEdit line;
    line.setText("12345");
    line.selectAll();
    line.show();
    return {shown_menu(&line), reader_actions(&line)};
}

texts field_texts(calculator_window& w)
{
    w.e->setText("12345");
    w.e->selectAll();
    w.root.show();
    return {shown_menu(w.e), reader_actions(w.e)};
}

} // namespace

class qt_translation_test : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void a_missing_translation_changes_nothing();
    void qt_texts_are_in_the_desktop_language();
    void the_window_keeps_its_own_texts_and_grid();

private:
    texts english; // Qt's own, before any translation is installed
    bool translated = false;
};

void qt_translation_test::initTestCase()
{
    const QByteArray expected = qgetenv("EXPECTED_QT_TEXTS");
    QVERIFY2(expected == "translated" || expected == "english",
             "EXPECTED_QT_TEXTS is to say \"translated\" or \"english\"");
    translated = expected == "translated";
    english = line_edit_texts();
    QCOMPARE(english.menu.size(), 9);
}

void qt_translation_test::a_missing_translation_changes_nothing()
{
    const QTemporaryDir empty;
    QVERIFY(empty.isValid());
    QCOMPARE(install_qt_translation(empty.path()), nullptr);
    calculator_window w;
    const texts field = field_texts(w);
    QCOMPARE(field.menu, english.menu);
    QCOMPARE(field.actions, english.actions);
}

void qt_translation_test::qt_texts_are_in_the_desktop_language()
{
    const QTranslator* translator = install_qt_translation();
    QCOMPARE(translator != nullptr, translated);
    const texts line = line_edit_texts();
    calculator_window w;
    const texts field = field_texts(w);
    QCOMPARE(field.menu, line.menu);
    QCOMPARE(field.actions, line.actions);
    if (!translated) {
        QCOMPARE(field.menu, english.menu);
        QCOMPARE(field.actions, english.actions);
        return;
    }
    // Every label and every description is the language's, none Qt's English left over.
    for (qsizetype i = 0; i < english.menu.size(); ++i)
        QVERIFY2(english.menu[i].isEmpty() || field.menu[i] != english.menu[i],
                 qPrintable(field.menu[i]));
    for (qsizetype i = 0; i < english.actions.size(); ++i)
        QVERIFY2(field.actions[i] != english.actions[i], qPrintable(field.actions[i]));
}

// Runs after the translation is installed: the title, the labels and what the buttons are
// called stay the program's own, and the grid is not turned round for a right-to-left language.
void qt_translation_test::the_window_keeps_its_own_texts_and_grid()
{
    calculator_window w;
    w.root.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.root));
    QCOMPARE(w.root.windowTitle(), QString("Simple Calculator"));
    QCOMPARE(w.e->accessibleName(), QString("display"));
    for (std::size_t i = 0; i < button_table.size(); ++i) {
        QCOMPARE(w.buttons[i]->text(), QString::fromUtf8(button_table[i].label));
        QCOMPARE(w.buttons[i]->accessibleName(), QString::fromUtf8(button_table[i].spoken));
    }
    QCOMPARE(w.root.layoutDirection(), Qt::LeftToRight);
    QCOMPARE(w.e->layoutDirection(), Qt::LeftToRight);
    // "7", "8" and "9" from the left, in the order of the table.
    QVERIFY(w.buttons[0]->x() < w.buttons[1]->x());
    QVERIFY(w.buttons[1]->x() < w.buttons[2]->x());
}

QTEST_MAIN(qt_translation_test)
#include "qt_translation_test.moc"
