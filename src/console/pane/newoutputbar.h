#ifndef ZOLVAN_TCL_CONSOLE_NEWOUTPUTBAR_H
#define ZOLVAN_TCL_CONSOLE_NEWOUTPUTBAR_H

#include <QToolButton>

class QAction;
class QTextEdit;

namespace Zolvan {
namespace Tcl {
namespace Console {

// A small button on the output pane's bottom edge while Scroll Lock keeps
// the view away from output that has arrived below it: it says how many
// lines came since, and a click on it triggers @c showEnd (which releases
// the lock). It stays away while the view shows the end.
class NewOutputBar : public QToolButton
{
    Q_OBJECT

public:
    NewOutputBar(QTextEdit *pane, QAction *scrollLock, QAction *showEnd);
    ~NewOutputBar() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int documentLines() const;
    void countLines();
    void forgetLines();
    void refresh();
    void place();
    bool viewShowsTheEnd() const;

    QTextEdit *const pane;
    QAction *const scrollLock;
    int lineTotal = 0;
    int lineCount = 0;
};

} // namespace Console
} // namespace Tcl
} // namespace Zolvan

#endif
