#ifndef ZOLVAN_TCL_CONSOLE_CONSOLEPANEACTIONS_H
#define ZOLVAN_TCL_CONSOLE_CONSOLEPANEACTIONS_H

#include "console/paneaction.h"

#include <QDialog>
#include <QObject>
#include <QPointer>

#include <array>

class QAction;
class QKeySequence;
class QPoint;

namespace Zolvan {
namespace Tcl {
namespace Console {

class ConsoleFindBar;
class ConsoleOutput;

// The output pane's actions (PaneAction) on the console's keys,
// its context menu and its find bar. Zooming and saving are the console's:
// the actions ask for them by the signals.
class ConsolePaneActions : public QObject
{
    Q_OBJECT

public:
    // The actions belong to @p console; the menu also offers @p clearAction.
    ConsolePaneActions(QWidget *console, ConsoleOutput *output, QAction *clearAction);
    ~ConsolePaneActions() override;

    QAction *action(PaneAction which) const { return actions.at(std::size_t(which)); }

    // Copies the pane's selection, if there is one.
    void copySelection();
    bool isFindBarOpen() const;
    void closeFindBar();

Q_SIGNALS:
    // Steps of the zoom: positive ones zoom in; Ctrl+0 asks for a reset.
    void zoomRequested(int steps);
    void zoomResetRequested();
    void saveRequested();
    void findBarClosed();

private:
    QAction *addAction(PaneAction which, const QString &text, const QList<QKeySequence> &keys);
    ConsoleFindBar *createdFindBar();
    void showContextMenu(const QPoint &viewportPoint, const QPoint &globalPoint);
    void toggleErrorDetailsAt(const QPoint &viewportPoint);
    void showKeyboardShortcuts();

    static constexpr int actionCount = int(PaneAction::ScrollToEnd) + 1;

    QWidget *const console;
    ConsoleOutput *const output;
    QAction *const clearAction;
    std::array<QAction *, actionCount> actions{};
    ConsoleFindBar *findBar = nullptr;
    QPointer<QDialog> shortcutsDialog;
};

} // namespace Console
} // namespace Tcl
} // namespace Zolvan

#endif
