#ifndef ZOLVANTCL_DEMO_DEMOWINDOW_H
#define ZOLVANTCL_DEMO_DEMOWINDOW_H

#include <QMainWindow>

#include <memory>

namespace Zolvan {
namespace Common {
namespace Widgets {
namespace Dialogs {
class IGuiFileDialog;
}
}
}
namespace Tcl {
namespace Console {
class IConsoleFactory;
}
}
}

class DemoWindowPrivate;

/**
 * The demo's main window: a Tcl console as its central widget, a Console
 * menu for the debug flag and the three colours, and a status bar.
 *
 * It registers the Tcl commands `set_title`, `status_message` and
 * `host_info` in the console's interpreter, so scripts can reach the host.
 * The console's history is kept from one run to the next in QSettings.
 * @p fileDialog must outlive the window.
 */
class DemoWindow : public QMainWindow
{
    Q_OBJECT

public:
    DemoWindow(Zolvan::Tcl::Console::IConsoleFactory &factory,
               const Zolvan::Common::Widgets::Dialogs::IGuiFileDialog &fileDialog,
               QWidget *parent = nullptr);
    ~DemoWindow() override;

    /**
     * Runs @p script in the console one complete command at a time, each
     * echoed as if typed at the prompt. Unlike `source`, an error does not
     * stop the script: it shows, and the next command runs.
     */
    void runScript(const QString &script);

protected:
    /** Keeps the console's history for the next run. */
    void closeEvent(QCloseEvent *event) override;

private:
    std::unique_ptr<DemoWindowPrivate> d;
};

#endif
