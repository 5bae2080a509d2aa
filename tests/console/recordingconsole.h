#ifndef ZOLVAN_TESTS_CONSOLE_RECORDINGCONSOLE_H
#define ZOLVAN_TESTS_CONSOLE_RECORDINGCONSOLE_H

#include <zolvantcl/console/console.h>
#include "console/consolewidgets.h"

#include "../panelines.h"

#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QToolBar>

#include <functional>

using Zolvan::Tcl::Console::CommandResult;

// A console that records what the base asks of it and answers each command
// with a result chosen by the test.
class RecordingConsole : public Zolvan::Tcl::Console::Console
{
public:
    using Console::Console;

    using Console::addToolbarAction;
    using Console::addToolbarSeparator;
    using Console::clearHistory;
    using Console::getHistory;
    using Console::setCommandsBlocked;
    using Console::setTakesNestedCommands;
    using Console::writeError;
    using Console::writeOutput;

    QStringList ranCommands;
    int clearCalls = 0;
    int helpCalls = 0;
    // Commands without an entry succeed with an empty message.
    QHash<QString, CommandResult> results;
    // Runs inside runCommand, before the result is returned.
    std::function<void(const QString &)> whileRunning;
    // What stopCommand() answers.
    bool stops = false;

    QTextEdit *outputPane() const
    {
        return widgetsOf(*this).outputPane;
    }

    QWidget *promptRow() const
    {
        return widgetsOf(*this).promptRow;
    }

    QLabel *promptLabel() const
    {
        return widgetsOf(*this).promptLabel;
    }

    QLineEdit *lineEdit() const
    {
        return widgetsOf(*this).lineEdit;
    }

    QToolBar *toolbar() const
    {
        return widgetsOf(*this).toolbar;
    }

protected:
    void clear() override
    {
        ++clearCalls;
    }

    void help() override
    {
        ++helpCalls;
    }

    CommandResult runCommand(const QString &command) override
    {
        ranCommands.append(command);
        if (whileRunning) {
            whileRunning(command);
        }
        return results.value(command, CommandResult{true, QString()});
    }

    bool stopCommand() override
    {
        return stops;
    }
};

// Every non-empty run of equally formatted text in the pane, as
// "text [#rrggbb]", in document order; a run ends at each line break.
inline QStringList paneFragments(const QTextEdit *pane)
{
    QStringList fragments;
    for (const QList<PaneRun> &line : paneLineRuns(pane)) {
        for (const PaneRun &run : line) {
            fragments.append(QStringLiteral("%1 [%2]").arg(run.text, run.format.foreground().color().name()));
        }
    }
    return fragments;
}

#endif
