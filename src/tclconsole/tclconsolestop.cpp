// What a stopped command leaves behind, and what stops one besides Stop:
// the console's window closing, the application quitting.

#include "tclconsole.h"
#include "tclconsole_p.h"

#include "interpreter/itclinterpreter.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>

namespace Zolvan {
namespace Tcl {
namespace Console {

namespace {

// Tk's dialogs wait in `vwait` and then release their grab and destroy or
// withdraw their window; a Stop unwinds the wait and skips that. Their
// windows are Tk's own (.__tk*) or of the classes tk_messageBox, tk_dialog
// and the file and directory choosers give them.
const char closeTkDialogsScript[] = R"tcl(
    foreach w [grab current] {grab release $w}
    foreach w [winfo children .] {
        if {[winfo toplevel $w] eq $w
                && ([string match .__tk* $w] || [winfo class $w] in {Dialog TkFDialog TkChooseDir})} {
            destroy $w
        }
    }
)tcl";

// Sees, while the host's events run at a safe point, the console's window
// close or the application quit: the command is stopped then, so that the
// host's close path can go on once it has unwound.
class ClosingWatcher : public QObject
{
public:
    explicit ClosingWatcher(TclConsolePrivate *d)
        : d(d)
        , console(d->q)
    {
        QCoreApplication::instance()->installEventFilter(this);
        connect(console, &TclConsole::busyChanged, this, [this](bool busy) {
            if (!busy) {
                ++idlePeriods;
            }
        });
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Quit) {
            stop();
        } else if (event->type() == QEvent::Close && console && console->isBusy() && !d->closingOnExit && watched == console->window()) {
            // Whether the window accepts its close shows once the event is
            // handled; by then what ran may have ended and the next command
            // begun, which the close is not for (a child's `exit` closes the
            // window once its handler has unwound).
            const QPointer<QWidget> window(console->window());
            const QPointer<ClosingWatcher> self(this);
            const unsigned period = idlePeriods;
            QMetaObject::invokeMethod(
                console,
                [self, window, period] {
                    if (self && self->idlePeriods == period && (!window || !window->isVisible())) {
                        self->stop();
                    }
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    void stop()
    {
        if (console && console->isBusy()) {
            d->stopClosingCommand();
        }
    }

    TclConsolePrivate *const d;
    const QPointer<TclConsole> console;
    // Times the console has become idle since the watch began.
    unsigned idlePeriods = 0;
};

} // namespace

void TclConsolePrivate::watchClosing(bool watching)
{
    if (!watching) {
        closingWatcher.reset();
    } else if (!closingWatcher && QCoreApplication::instance()) {
        closingWatcher = std::make_unique<ClosingWatcher>(this);
    }
}

void TclConsolePrivate::stopClosingCommand()
{
    q->stopCommand();
}

void TclConsolePrivate::closeTkDialogs()
{
    Tcl_Interp *interp = interpreter->tclInterp();
    if (!interp || !Tcl_FindCommand(interp, "::winfo", nullptr, 0)) {
        return;
    }
    Tcl_InterpState state = Tcl_SaveInterpState(interp, TCL_OK);
    Tcl_EvalEx(interp, closeTkDialogsScript, -1, TCL_EVAL_GLOBAL);
    Tcl_RestoreInterpState(interp, state);
}

} // namespace Console
} // namespace Tcl
} // namespace Zolvan
