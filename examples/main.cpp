/*
 * Starts the Qt application around one DemoWindow, with an optional Tcl script to run in it and an
 * optional picture to take of it. The script file is read before the window is built, so an
 * unreadable one ends the run with exit code 1 and nothing shown. With a screenshot asked for,
 * app.exec() is never reached: the script runs, the window is grabbed and main returns.
 */
#include "demowindow.h"

#include <zolvantcl/dialogs/guifiledialog.h>
#include <zolvantcl/tclconsole/tclconsolefactory.h>

#include <QApplication>
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPixmap>
#include <QTimer>
#include <QWindow>

#include <cstdio>

static void printError(const QString &message)
{
    // The temporary byte array lives until the end of this statement, long enough for fprintf to
    // read it.
    std::fprintf(stderr, "zolvantcl-demo: %s\n", message.toLocal8Bit().constData());
}

// Under Xvfb there is no window manager, and the first frame can come well
// after show(); grabbing earlier would catch an unpolished window.
static void waitUntilExposed(QWidget *window)
{
    QElapsedTimer waited;
    waited.start();
    // windowHandle() is null until the native window exists. After 5 seconds the wait gives up and
    // the caller grabs what there is.
    while (!(window->windowHandle() && window->windowHandle()->isExposed()) && waited.elapsed() < 5000) {
        // A nested loop of 20 ms, not a sleep, because the expose event has to be delivered for
        // the condition to change.
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    QCoreApplication::processEvents();
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Both names must be set before the window is built: its default-constructed QSettings finds
    // the saved history by them.
    QCoreApplication::setOrganizationName(QStringLiteral("zolvanTcl"));
    QCoreApplication::setApplicationName(QStringLiteral("zolvantcl-demo"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("A Qt application hosting the zolvanTcl console."));
    parser.addHelpOption();
    const QCommandLineOption scriptOption(QStringLiteral("script"),
                                          QStringLiteral("Run the Tcl script <file> in the console at start, "
                                                         "one command at a time as if typed."),
                                          QStringLiteral("file"));
    const QCommandLineOption screenshotOption(QStringLiteral("screenshot"),
                                              QStringLiteral("Save a picture of the window as the PNG file <file> "
                                                             "once the script has run, and exit."),
                                              QStringLiteral("file"));
    parser.addOption(scriptOption);
    parser.addOption(screenshotOption);
    // Exits the process itself on --help or an unknown option.
    parser.process(app);

    QString script;
    if (parser.isSet(scriptOption)) {
        QFile file(parser.value(scriptOption));
        if (!file.open(QIODevice::ReadOnly)) {
            printError(QStringLiteral("cannot read %1: %2").arg(file.fileName(), file.errorString()));
            return 1;
        }
        script = QString::fromUtf8(file.readAll());
    }

    // The factory keeps the pointer, not a copy; argv[0] lives as long as main.
    Zolvan::Tcl::Console::TclConsolefactory factory(argv[0]);
    // Declared before the window, so destroyed after it, as DemoWindow requires.
    Zolvan::Common::Widgets::Dialogs::GuiFileDialog fileDialog;
    DemoWindow window(factory, fileDialog);
    window.resize(880, 700);
    window.show();

    // An empty file counts as no script.
    if (!script.isEmpty()) {
        window.runScript(script);
    }

    if (!parser.isSet(screenshotOption)) {
        return app.exec();
    }

    waitUntilExposed(&window);
    const QString screenshot = parser.value(screenshotOption);
    if (!window.grab().save(screenshot, "PNG")) {
        printError(QStringLiteral("cannot write %1").arg(screenshot));
        return 1;
    }
    return 0;
}
