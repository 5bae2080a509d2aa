#ifndef ZOLVAN_TCL_CONSOLE_KEYBOARDSHORTCUTSDIALOG_H
#define ZOLVAN_TCL_CONSOLE_KEYBOARDSHORTCUTSDIALOG_H

#include <QDialog>
#include <QList>

class QAction;

namespace Zolvan {
namespace Tcl {
namespace Console {

// A short table of the console's keys: the prompt's, then those of
// @p paneActions as they stand (a host may have changed them).
class KeyboardShortcutsDialog : public QDialog
{
    Q_OBJECT

public:
    KeyboardShortcutsDialog(const QList<QAction *> &paneActions, QWidget *parent);
    ~KeyboardShortcutsDialog() override;
};

} // namespace Console
} // namespace Tcl
} // namespace Zolvan

#endif
