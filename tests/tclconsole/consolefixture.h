#ifndef ZOLVAN_TESTS_CONSOLEFIXTURE_H
#define ZOLVAN_TESTS_CONSOLEFIXTURE_H

#include "console/consolewidgets.h"
#include <zolvantcl/dialogs/iguifiledialog.h>
#include <zolvantcl/interpreter/itclinterpreter.h>
#include <zolvantcl/tclconsole/tclconsole.h>
#include <zolvantcl/tclconsole/tclconsolefactory.h>

#include "../panelines.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>

#include <memory>

// A file-dialog service that records how it was asked and answers with a chosen path.
class FakeFileDialog : public Zolvan::Common::Widgets::Dialogs::IGuiFileDialog
{
public:
    QString getOpenFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter, QString *selectedFilter,
                            int options) const override
    {
        ++calls;
        lastParent = parent;
        lastCaption = caption;
        lastDir = dir;
        lastFilter = filter;
        lastSelectedFilter = selectedFilter;
        lastOptions = options;
        return answer;
    }

    QString getSaveFileName(QWidget *parent, const QString &caption, const QString &, const QString &filter, QString *,
                            int) const override
    {
        ++saveCalls;
        lastParent = parent;
        lastSaveCaption = caption;
        lastSaveFilter = filter;
        return saveAnswer;
    }

    QString answer;
    QString saveAnswer;
    mutable int calls = 0;
    mutable int saveCalls = 0;
    mutable QString lastSaveCaption;
    mutable QString lastSaveFilter;
    mutable QWidget *lastParent = nullptr;
    mutable QString lastCaption;
    mutable QString lastDir;
    mutable QString lastFilter;
    mutable QString *lastSelectedFilter = nullptr;
    mutable int lastOptions = -1;
};

// A shown TclConsole and the widgets a user touches.
class ConsoleFixture
{
public:
    explicit ConsoleFixture(QWidget *parent = nullptr)
    {
        Zolvan::Tcl::Console::TclConsolefactory factory("tst_tclconsole");
        console = std::make_unique<Zolvan::Tcl::Console::TclConsole>(factory, fileDialog, parent);
        if (!parent) {
            console->show();
        }
    }

    QTextEdit *pane() const { return widgetsOf(*console).outputPane; }
    QLineEdit *lineEdit() const { return widgetsOf(*console).lineEdit; }
    QPlainTextEdit *multiLineEditor() const { return widgetsOf(*console).multiLineEditor; }
    QLabel *promptLabel() const { return widgetsOf(*console).promptLabel; }
    // The whole prompt as the user can read it: an elided one in the label's tooltip.
    QString promptText() const { return promptLabel()->toolTip().isEmpty() ? promptLabel()->text() : promptLabel()->toolTip(); }
    QToolBar *toolbar() const { return widgetsOf(*console).toolbar; }
    Zolvan::Tcl::Interpreter::ITclInterpreter &interpreter() const { return console->tclInterpreter(); }

    // Types a command at the prompt and presses Return.
    void type(const QString &command) const
    {
        for (const QChar c : command) {
            if (c.unicode() < 0x80) {
                QTest::keyClick(lineEdit(), c.toLatin1());
            } else {
                // QTest maps only ASCII characters to keys.
                QTest::sendKeyEvent(QTest::Click, lineEdit(), Qt::Key_unknown, QString(c), Qt::NoModifier);
            }
        }
        QTest::keyClick(lineEdit(), Qt::Key_Return);
    }

    QAction *toolbarAction(const QString &text) const
    {
        for (QAction *action : toolbar()->actions()) {
            if (action->text() == text) {
                return action;
            }
        }
        return nullptr;
    }

    // The prompt row's Stop.
    QAction *stopAction() const
    {
        for (QAction *action : console->findChildren<QAction *>()) {
            if (action->text() == QStringLiteral("Stop")) {
                return action;
            }
        }
        return nullptr;
    }

    // The button that shows @p action.
    QToolButton *buttonOf(const QAction *action) const
    {
        for (QToolButton *button : console->findChildren<QToolButton *>()) {
            if (button->defaultAction() == action) {
                return button;
            }
        }
        return nullptr;
    }

    // The toolbar's entries by text, a separator as "|".
    QStringList toolbarTexts() const
    {
        QStringList texts;
        for (QAction *action : toolbar()->actions()) {
            texts << (action->isSeparator() ? QStringLiteral("|") : action->text());
        }
        return texts;
    }

    // One entry per line of the pane, each run of one format as
    // "colour:text"; the empty line after the last line break is left out.
    QStringList lines() const
    {
        QStringList result;
        const QList<QList<PaneRun>> runs = paneLineRuns(pane());
        for (int i = 0; i < runs.size(); ++i) {
            if (i == runs.size() - 1 && runs.at(i).isEmpty()) {
                break;
            }
            QString line;
            for (const PaneRun &run : runs.at(i)) {
                line += colourName(run.format.foreground().color()) + QLatin1Char(':') + run.text;
            }
            result << line;
        }
        return result;
    }

    static QString colourName(const QColor &colour)
    {
        if (colour == Qt::black) {
            return QStringLiteral("black");
        }
        if (colour == Qt::blue) {
            return QStringLiteral("blue");
        }
        if (colour == Qt::red) {
            return QStringLiteral("red");
        }
        return colour.name();
    }

    FakeFileDialog fileDialog;
    std::unique_ptr<Zolvan::Tcl::Console::TclConsole> console;
};

// Every test of a program whose initTestCase_data() calls this runs twice:
// with its own consoles alone, and with a second console open beside them, as
// a host with two has them (every console takes part in each round of Tcl's
// event loop). The program's init() and cleanup() open and close it.
inline void addSecondConsoleRows()
{
    QTest::addColumn<bool>("secondConsole");
    QTest::newRow("one console") << false;
    QTest::newRow("second console open") << true;
}

class SecondConsole
{
public:
    void openIfAsked()
    {
        QFETCH_GLOBAL(bool, secondConsole);
        if (secondConsole) {
            fixture = std::make_unique<ConsoleFixture>();
        }
    }
    void close() { fixture.reset(); }

    std::unique_ptr<ConsoleFixture> fixture;
};

// Lines of ConsoleFixture::lines() in the console's default colours: a
// command echoed at the default prompt, what a script wrote to stdout and to
// stderr, and a line typed for a reading script or program.
inline QString echoed(const QString &command)
{
    return QStringLiteral("black:>>> ") + command;
}

inline QString output(const QString &text)
{
    return QStringLiteral("blue:") + text;
}

inline QString error(const QString &text)
{
    return QStringLiteral("red:") + text;
}

inline QString typed(const QString &text)
{
    return QStringLiteral("black:") + text;
}

#endif
