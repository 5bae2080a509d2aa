#include "demowindow.h"

#include <zolvantcl/host/interp.h>
#include <zolvantcl/interpreter/tclstring.h>
#include <zolvantcl/tclconsole/tclconsole.h>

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
#include <QTimer>

#include <tcl.h>

using Zolvan::Tcl::Console::TclConsole;

// Where the commands typed in one run wait for the next.
static const char historyKey[] = "console/history";

class DemoWindowPrivate
{
public:
    explicit DemoWindowPrivate(DemoWindow *window);

    void buildConsoleMenu();
    void buildViewMenu();
    void addColourAction(QMenu *menu, const QString &text, QColor (TclConsole::*colour)() const,
                         void (TclConsole::*setColour)(const QColor &));
    void saveHistorySoon();
    void saveHistory();

    DemoWindow *window;
    TclConsole *console = nullptr;
    // The history is saved as each command starts, at most once a second,
    // so that a host killed in a hang keeps the day's commands: a command
    // saves at once, and those in the second after it when it is up.
    QTimer historySaver;
};

DemoWindowPrivate::DemoWindowPrivate(DemoWindow *window)
    : window(window)
{
    historySaver.setSingleShot(true);
    historySaver.setInterval(1000);
    QObject::connect(&historySaver, &QTimer::timeout, window, [this] { saveHistory(); });
}

void DemoWindowPrivate::saveHistorySoon()
{
    if (!historySaver.isActive()) {
        saveHistory();
        historySaver.start();
    }
}

void DemoWindowPrivate::saveHistory()
{
    // Written to disk as the settings object goes.
    QSettings().setValue(QLatin1String(historyKey), console->history());
}

void DemoWindowPrivate::buildConsoleMenu()
{
    QMenu *menu = window->menuBar()->addMenu(DemoWindow::tr("&Console"));

    QAction *debugAction = menu->addAction(DemoWindow::tr("&Debug mode"));
    debugAction->setCheckable(true);
    // The console starts with its debug flag on.
    debugAction->setChecked(true);
    debugAction->setStatusTip(DemoWindow::tr("Echo typed commands and their results"));
    // Connected after setChecked above, so setting the initial tick does not call setDebugMode.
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
    // Quitting goes through close(), so closeEvent still gets to save the history.
    QObject::connect(quitAction, &QAction::triggered, window, &QWidget::close);
}

void DemoWindowPrivate::buildViewMenu()
{
    using PaneAction = TclConsole::PaneAction;
    QMenu *menu = window->menuBar()->addMenu(DemoWindow::tr("&View"));
    // The console supplies these actions; adding them to a menu does not transfer their ownership.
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

// Adds one entry that edits one colour through a getter and setter pair, so the three colours
// share the dialog code. The getter runs at each click, so the dialog opens with the colour then
// in use.
void DemoWindowPrivate::addColourAction(QMenu *menu, const QString &text, QColor (TclConsole::*colour)() const,
                                        void (TclConsole::*setColour)(const QColor &))
{
    QAction *action = menu->addAction(text);
    action->setStatusTip(DemoWindow::tr("Colour of text echoed from now on"));
    QObject::connect(action, &QAction::triggered, action, [this, text, colour, setColour] {
        QString title = text;
        // The menu text doubles as the dialog title, without the mnemonic mark and the ellipsis
        // (U+2026): "C&ommand colour…" becomes "Command colour".
        title.remove(QLatin1Char('&')).remove(QChar(0x2026));
        const QColor chosen = QColorDialog::getColor((console->*colour)(), window, title);
        // Cancelling the dialog gives an invalid colour, and the old one then stays.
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

    namespace Host = Zolvan::Tcl::Host;
    try {
        auto &tcl = Host::Interp::of(d->console->tclInterpreter());
        tcl.command("set_title", [this](const QString &text) { setWindowTitle(text); })
            .args({Host::Arg("text")})
            .summary("Set the window title");
        tcl.command("status_message", [this](const QString &text, int timeout) { statusBar()->showMessage(text, timeout); })
            .args({Host::Arg("text"), Host::Arg("timeout").option("-timeout").defaultValue(0).help(QStringLiteral("milliseconds, 0 for good"))})
            .summary("Show a message in the status bar");
        // A dict, so scripts can write [dict get [host_info] qt].
        tcl.command("host_info", [&tcl] {
               return QVariantMap{{QStringLiteral("application"), QCoreApplication::applicationName()},
                                  {QStringLiteral("qt"), QString::fromLatin1(qVersion())},
                                  {QStringLiteral("tcl"), tcl.eval<QString>("info patchlevel")}};
           })
            .summary("Describe the host application");
    } catch (const Host::Error &) {
        // The interpreter did not initialise; the console already shows why.
    }

    d->buildConsoleMenu();
    d->buildViewMenu();
    d->console->setHistory(QSettings().value(QLatin1String(historyKey)).toStringList());
    // Started, a command is in the history: one that hangs is kept too.
    connect(d->console, &TclConsole::commandStarted, this, [this] { d->saveHistorySoon(); });
    statusBar()->showMessage(tr("Type Tcl at the prompt; try help"));
}

void DemoWindow::closeEvent(QCloseEvent *event)
{
    d->saveHistory();
    QMainWindow::closeEvent(event);
}

// Defined here, where DemoWindowPrivate is complete, because unique_ptr needs the full type to
// delete it.
DemoWindow::~DemoWindow() = default;

void DemoWindow::runScript(const QString &script)
{
    // Collects lines until Tcl finds no open brace, bracket or quote. With the lines "proc f {}
    // {", "puts hi" and "}", the first two leave a brace open, so all three go to the console as
    // one command.
    QString command;
    const QStringList lines = script.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        command += line;
        command += QLatin1Char('\n');
        if (!Tcl_CommandComplete(Zolvan::Tcl::Interpreter::toTclString(command).constData())) {
            continue;
        }
        const QString trimmed = command.trimmed();
        // Blank lines and comments are dropped here and do not reach the console.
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
