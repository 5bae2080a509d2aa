#ifndef ZOLVAN_TCL_CONSOLE_CONSOLEFINDBAR_H
#define ZOLVAN_TCL_CONSOLE_CONSOLEFINDBAR_H

#include <QWidget>

#include <memory>

class QTextEdit;

namespace Zolvan {
namespace Tcl {
namespace Console {

class ConsoleFindBarPrivate;

// The find field over the output pane. It searches as the user types, from
// where the view stood when it opened, and on with Return and Shift+Return,
// wrapping around at either end; the current match is the pane's selection
// and the other matches in view are highlighted. Escape closes it.
//
// Searching reads the text of the blocks only, never their layout, so a
// search through a million lines lays none of them out.
class ConsoleFindBar : public QWidget
{
    Q_OBJECT

public:
    ConsoleFindBar(QTextEdit *pane, QWidget *parent);
    ~ConsoleFindBar() override;

    // Shows the bar with the focus in its field, the field's text selected.
    void open();
    // Closes the bar; the current match stays selected in the pane.
    void dismiss();
    // The next or previous match; opens the bar when it is closed.
    void findNext();
    void findPrevious();

Q_SIGNALS:
    void closed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::unique_ptr<ConsoleFindBarPrivate> d;
};

} // namespace Console
} // namespace Tcl
} // namespace Zolvan

#endif
