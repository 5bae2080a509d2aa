#include "demowindow.h"

#include "interpreter/itclinterpreter.h"
#include "interpreter/tclexception.h"
#include "tclconsole/tclconsole.h"

#include <QAction>
#include <QCloseEvent>
#include <QColorDialog>
#include <QCoreApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QStatusBar>
#include <QStringList>

#include <tcl.h>

using Zolvan::Tcl::Console::TclConsole;

// Where the commands typed in one run wait for the next.
static const char historyKey[] = "console/history";

static QString argumentText(Tcl_Obj *argument)
{
    int length = 0;
    const char *bytes = Tcl_GetStringFromObj(argument, &length);
    return QString::fromUtf8(bytes, length);
}

static void appendListElement(Tcl_Interp *interp, Tcl_Obj *list, const char *text)
{
    Tcl_ListObjAppendElement(interp, list, Tcl_NewStringObj(text, -1));
}

static int setTitleCommand(ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    if (objc != 2) {
        Tcl_WrongNumArgs(interp, 1, objv, "text");
        return TCL_ERROR;
    }
    static_cast<QMainWindow *>(clientData)->setWindowTitle(argumentText(objv[1]));
    Tcl_ResetResult(interp);
    return TCL_OK;
}

static int statusMessageCommand(ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    if (objc != 2) {
        Tcl_WrongNumArgs(interp, 1, objv, "text");
        return TCL_ERROR;
    }
    static_cast<QMainWindow *>(clientData)->statusBar()->showMessage(argumentText(objv[1]));
    Tcl_ResetResult(interp);
    return TCL_OK;
}

static int hostInfoCommand(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    if (objc != 1) {
        Tcl_WrongNumArgs(interp, 1, objv, nullptr);
        return TCL_ERROR;
    }
    // A dict, so scripts can write [dict get [host_info] qt].
    Tcl_Obj *info = Tcl_NewListObj(0, nullptr);
    appendListElement(interp, info, "application");
    const QByteArray application = QCoreApplication::applicationName().toUtf8();
    appendListElement(interp, info, application.constData());
    appendListElement(interp, info, "qt");
    appendListElement(interp, info, qVersion());
    appendListElement(interp, info, "tcl");
    appendListElement(interp, info, Tcl_GetVar(interp, "tcl_patchLevel", TCL_GLOBAL_ONLY));
    Tcl_SetObjResult(interp, info);
    return TCL_OK;
}

class DemoWindowPrivate
{
public:
    explicit DemoWindowPrivate(DemoWindow *window);

    void buildConsoleMenu();
    void buildViewMenu();
    void addColourAction(QMenu *menu, const QString &text, QColor (TclConsole::*colour)() const,
                         void (TclConsole::*setColour)(const QColor &));

    DemoWindow *window;
    TclConsole *console = nullptr;
};

DemoWindowPrivate::DemoWindowPrivate(DemoWindow *window)
    : window(window)
{
}

void DemoWindowPrivate::buildConsoleMenu()
{
    QMenu *menu = window->menuBar()->addMenu(DemoWindow::tr("&Console"));

    QAction *debugAction = menu->addAction(DemoWindow::tr("&Debug mode"));
    debugAction->setCheckable(true);
    // The console starts with its debug flag on.
    debugAction->setChecked(true);
    debugAction->setStatusTip(DemoWindow::tr("Echo typed commands and their results"));
    QObject::connect(debugAction, &QAction::toggled, debugAction, [this](bool on) {
        console->setDebugMode(on);
    });

    menu->addSeparator();
    addColourAction(menu, DemoWindow::tr("C&ommand colour…"), &TclConsole::commandColor, &TclConsole::setCommandColor);
    addColourAction(menu, DemoWindow::tr("O&utput colour…"), &TclConsole::outputColor, &TclConsole::setOutputColor);
    addColourAction(menu, DemoWindow::tr("&Error colour…"), &TclConsole::errorColor, &TclConsole::setErrorColor);

    menu->addSeparator();
    QAction *quitAction = menu->addAction(DemoWindow::tr("&Quit"));
    quitAction->setShortcut(QKeySequence::Quit);
    QObject::connect(quitAction, &QAction::triggered, window, &QWidget::close);
}

void DemoWindowPrivate::buildViewMenu()
{
    using PaneAction = TclConsole::PaneAction;
    QMenu *menu = window->menuBar()->addMenu(DemoWindow::tr("&View"));
    for (const PaneAction which : {PaneAction::Find, PaneAction::FindNext, PaneAction::FindPrevious}) {
        menu->addAction(console->paneAction(which));
    }
    menu->addSeparator();
    QAction *scrollLock = console->paneAction(PaneAction::ScrollLock);
    menu->addAction(scrollLock);
    // As in a terminal: scrolled up, the view stays while output arrives;
    // back at the end, it follows the output again.
    QObject::connect(console, &TclConsole::paneScrolled, scrollLock, [scrollLock](bool atEnd) {
        scrollLock->setChecked(!atEnd);
    });
    menu->addSeparator();
    for (const PaneAction which : {PaneAction::ZoomIn, PaneAction::ZoomOut, PaneAction::ResetZoom}) {
        menu->addAction(console->paneAction(which));
    }
    menu->addSeparator();
    menu->addAction(console->paneAction(PaneAction::SaveOutput));
}

void DemoWindowPrivate::addColourAction(QMenu *menu, const QString &text, QColor (TclConsole::*colour)() const,
                                        void (TclConsole::*setColour)(const QColor &))
{
    QAction *action = menu->addAction(text);
    action->setStatusTip(DemoWindow::tr("Colour of text echoed from now on"));
    QObject::connect(action, &QAction::triggered, action, [this, text, colour, setColour] {
        QString title = text;
        title.remove(QLatin1Char('&')).remove(QChar(0x2026));
        const QColor chosen = QColorDialog::getColor((console->*colour)(), window, title);
        if (chosen.isValid()) {
            (console->*setColour)(chosen);
        }
    });
}

DemoWindow::DemoWindow(Zolvan::Tcl::Console::IConsoleFactory &factory,
                       const Zolvan::Common::Widgets::Dialogs::IGuiFileDialog &fileDialog, QWidget *parent)
    : QMainWindow(parent)
    , d(std::make_unique<DemoWindowPrivate>(this))
{
    setWindowTitle(tr("zolvanTcl demo"));

    d->console = new TclConsole(factory, fileDialog, this);
    setCentralWidget(d->console);

    Zolvan::Tcl::Interpreter::ITclInterpreter &interpreter = d->console->tclInterpreter();
    try {
        interpreter.addCommand(QStringLiteral("set_title"), &setTitleCommand, this, QStringLiteral("Set the window title"));
        interpreter.addCommand(QStringLiteral("status_message"), &statusMessageCommand, this,
                               QStringLiteral("Show a message in the status bar"));
        interpreter.addCommand(QStringLiteral("host_info"), &hostInfoCommand, nullptr,
                               QStringLiteral("Describe the host application"));
    } catch (const Zolvan::Tcl::Interpreter::TclException &) {
        // The interpreter did not initialise; the console already shows why.
    }

    d->buildConsoleMenu();
    d->buildViewMenu();
    d->console->setHistory(QSettings().value(QLatin1String(historyKey)).toStringList());
    statusBar()->showMessage(tr("Type Tcl at the prompt; try help"));
}

void DemoWindow::closeEvent(QCloseEvent *event)
{
    QSettings().setValue(QLatin1String(historyKey), d->console->history());
    QMainWindow::closeEvent(event);
}

DemoWindow::~DemoWindow() = default;

void DemoWindow::runScript(const QString &script)
{
    QString command;
    const QStringList lines = script.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        command += line;
        command += QLatin1Char('\n');
        if (!Tcl_CommandComplete(command.toUtf8().constData())) {
            continue;
        }
        const QString trimmed = command.trimmed();
        if (!trimmed.isEmpty() && !trimmed.startsWith(QLatin1Char('#'))) {
            d->console->executeCommand(trimmed, true);
        }
        command.clear();
    }
    // An unbalanced brace or quote at the end: let Tcl report it.
    if (!command.trimmed().isEmpty()) {
        d->console->executeCommand(command.trimmed(), true);
    }
}
