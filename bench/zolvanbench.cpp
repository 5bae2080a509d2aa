// One measurement per run, chosen by the first argument; bench/run.sh runs
// them side by side and turns their "key value" lines into a table.
//
//   zolvanbench script <plain|mixed> <N>    prints the Tcl script of that kind
//   zolvanbench limit <plain|mixed> <N>     the script in a bare Tcl interpreter
//                                           whose stdout and stderr only count bytes
//   zolvanbench console <plain|mixed> <N>   the script in a shown TclConsole, from
//                                           executeCommand until the pane has painted
//   zolvanbench growth                      1,000 lines into an empty and a full pane,
//                                           and `puts x` into the full pane
//   zolvanbench startup-tcl                 Tcl_CreateInterp + Tcl_Init + Tk_Init
//   zolvanbench startup-console             constructing a TclConsole
//   zolvanbench memory <plain|mixed> <N>    peak resident size for N lines held
//   zolvanbench profile <N> <script>        fills a shown console with N lines, then
//                                           runs the script once inside profiledRun()
//   zolvanbench idle <N> <seconds>          voluntary context switches per second of
//                                           the GUI thread, idle in Qt's loop with N
//                                           shown consoles, and the process's CPU time
//                                           in that time, in per cent of one core
//   zolvanbench idle-bare <seconds>         the same for a bare Qt host: a shown
//                                           window with a focused line edit, no Tcl
//   zolvanbench events <name> <script file> one measurement of eventscripts.tcl in a
//                                           shown console, run by Qt's loop
//   zolvanbench find <N>                    the find field typed to the last line of
//                                           an N-line pane, its view at the top: the
//                                           last key until the match is selected
//   zolvanbench bare <filled> [script [K]]  the yardstick: the script in a bare Tcl
//                                           interpreter whose stdout goes through one
//                                           cursor into a shown QPlainTextEdit of the
//                                           pane's size holding <filled> lines, painted
//                                           every 40 ms or, given K, every K lines,
//                                           until its end has painted; without a
//                                           script, `puts x`, median of 7
//   zolvanbench stop <loop|incr|sleep|program|child|safe-child>
//                                           Stop clicked while a shown console runs
//                                           `while 1 {}`, an `incr` loop, `after
//                                           20000`, a typed `sleep 30`, or `while 1
//                                           {}` in a new child or safe child: the
//                                           click until the command has returned,
//                                           median of 5
//   zolvanbench prompt                      a key press at the end of a coloured
//                                           10,000-character and of a 1 MB line in
//                                           the prompt, and Up recalling a 200-line
//                                           command, each until the prompt row has
//                                           painted, median of 7; Home and End in
//                                           turn in the 1 MB line; and a key press in
//                                           a bare QLineEdit holding the 1 MB line
//   zolvanbench host                        the typed host API against Tcl's C API:
//                                           `add 1 2` typed and as a Tcl_ObjCmdProc,
//                                           an exposed slot and a raw command calling
//                                           it, per call by `time {cmd} 100000`; eval<int>
//                                           and executeCommand + toInt, 100,000 each;
//                                           medians of 5
//   zolvanbench post                        10,000 scripts posted from a worker thread
//                                           with Host::Poster, each waited for (round
//                                           trip), against a chain of 10,000 `after 0`
//                                           scripts each queuing the next; then 10,000
//                                           of each queued at once; and beside a queued
//                                           QMetaObject::invokeMethod keeping a promise,
//                                           with the worker's wake-ups per script; all run by Qt's
//                                           loop; medians of 5
//   zolvanbench program <typed|exec> <N>    `seq N` typed as a program, or `exec seq N
//                                           >@stdout`, in a shown console: from
//                                           executeCommand until the pane has painted
//                                           its last line
//   zolvanbench stop program                as stop, for a typed `sleep 30`
//   zolvanbench versions                    the Qt and Tcl versions in use
//
// Times are in microseconds, sizes in kilobytes.

#include "console/prompt/commandhighlighter.h"
#include "console/consolewidgets.h"
#include <zolvantcl/dialogs/iguifiledialog.h>
#include <zolvantcl/host/interp.h>
#include <zolvantcl/interpreter/itclinterpreter.h>
#include <zolvantcl/interpreter/tclinterpreter.h>
#include <zolvantcl/tclconsole/tclconsole.h>
#include <zolvantcl/tclconsole/tclconsolefactory.h>

#include <QAction>
#include <QApplication>
#include <QFuture>
#include <QFutureInterface>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QEventLoop>
#include <QElapsedTimer>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <tcl.h>
#include <tk.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using Zolvan::Tcl::Console::TclConsole;
using Zolvan::Tcl::Console::TclConsolefactory;

namespace {

const char *executableName = "zolvanbench";

class NoFileDialog : public Zolvan::Common::Widgets::Dialogs::IGuiFileDialog
{
public:
    QString getOpenFileName(QWidget *, const QString &, const QString &, const QString &, QString *, int) const override
    {
        return QString();
    }
};

std::string benchScript(const std::string &kind, long lines)
{
    const std::string count = std::to_string(lines);
    if (kind == "mixed") {
        return "for {set i 0} {$i < " + count + "} {incr i} {if {$i % 2} {puts stderr \"error $i\"} else {puts \"line $i\"}}";
    }
    return "for {set i 0} {$i < " + count + "} {incr i} {puts \"line $i\"}";
}

void report(const char *key, double value)
{
    std::printf("%s %.3f\n", key, value);
    std::fflush(stdout);
}

// The calling thread's voluntary context switches so far, -1 where the
// system does not count them per thread.
long voluntarySwitches()
{
#ifdef RUSAGE_THREAD
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw;
#else
    return -1;
#endif
}

double microseconds(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1000.0;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

// VmHWM and VmRSS from /proc/self/status, in kB.
long procStatusKb(const char *field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const size_t length = std::strlen(field);
    while (std::getline(status, line)) {
        if (line.compare(0, length, field) == 0 && line.size() > length && line[length] == ':') {
            return std::strtol(line.c_str() + length + 1, nullptr, 10);
        }
    }
    return -1;
}

// --- the limit: a channel driver that only counts --------------------------

long long countedBytes = 0;
// Where the bare widget's channel hands the bytes on; none for the limit.
std::function<void(const char *, int)> bareOutput;

int countingOutputProc(ClientData, const char *buffer, int toWrite, int *errorCodePtr)
{
    *errorCodePtr = 0;
    countedBytes += toWrite;
    if (bareOutput) {
        bareOutput(buffer, toWrite);
    }
    return toWrite;
}

int countingCloseProc(ClientData, Tcl_Interp *)
{
    return 0;
}

int countingInputProc(ClientData, char *, int, int *errorCodePtr)
{
    *errorCodePtr = EINVAL;
    return -1;
}

void countingWatchProc(ClientData, int)
{
}

int countingGetHandleProc(ClientData, int, ClientData *)
{
    return TCL_ERROR;
}

Tcl_ChannelType countingChannelType = {
    "counting", TCL_CHANNEL_VERSION_2, countingCloseProc, countingInputProc, countingOutputProc,
    nullptr, nullptr, nullptr, countingWatchProc, countingGetHandleProc,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

// The console's standard channels are configured the same way, so the limit
// pays for the same Tcl-side work per write.
Tcl_Channel countingChannel(const char *name)
{
    Tcl_Channel channel = Tcl_CreateChannel(&countingChannelType, name, nullptr, TCL_WRITABLE);
    Tcl_SetChannelOption(nullptr, channel, "-translation", "lf");
    Tcl_SetChannelOption(nullptr, channel, "-buffering", "none");
    Tcl_SetChannelOption(nullptr, channel, "-buffersize", "1048576");
    Tcl_SetChannelOption(nullptr, channel, "-encoding", "utf-8");
    return channel;
}

int runLimit(const std::string &kind, long lines)
{
    Tcl_FindExecutable(executableName);
    Tcl_SetStdChannel(countingChannel("stdout"), TCL_STDOUT);
    Tcl_SetStdChannel(countingChannel("stderr"), TCL_STDERR);
    Tcl_Interp *interp = Tcl_CreateInterp();
    if (Tcl_Init(interp) != TCL_OK) {
        std::fprintf(stderr, "Tcl_Init: %s\n", Tcl_GetStringResult(interp));
        return 1;
    }
    const std::string script = benchScript(kind, lines);
    QElapsedTimer timer;
    timer.start();
    const int code = Tcl_Eval(interp, script.c_str());
    const double elapsed = microseconds(timer);
    if (code != TCL_OK) {
        std::fprintf(stderr, "script: %s\n", Tcl_GetStringResult(interp));
        return 1;
    }
    report("us", elapsed);
    report("bytes", double(countedBytes));
    return 0;
}

// --- the console ------------------------------------------------------------

// Notes every paint of the pane's viewport.
class PaintWatcher : public QObject
{
public:
    explicit PaintWatcher(QAbstractScrollArea *pane)
        : pane(pane)
    {
        pane->viewport()->installEventFilter(this);
        clock.start();
    }

    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            painted = true;
            ++paints;
            lastPaintAt = clock.nsecsElapsed();
        }
        return false;
    }

    // Runs the event loop until the pane has painted with its last line in view.
    void waitUntilEndPainted()
    {
        painted = false;
        for (;;) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            if (painted && endInView()) {
                return;
            }
        }
    }

    bool endInView() const
    {
        QRect line;
        if (auto *edit = qobject_cast<QTextEdit *>(pane)) {
            QTextCursor end(edit->document());
            end.movePosition(QTextCursor::End);
            line = edit->cursorRect(end);
        } else if (auto *plain = qobject_cast<QPlainTextEdit *>(pane)) {
            QTextCursor end(plain->document());
            end.movePosition(QTextCursor::End);
            line = plain->cursorRect(end);
        }
        return line.top() >= 0 && line.bottom() <= pane->viewport()->height();
    }

    QAbstractScrollArea *pane;
    bool painted = false;
    int paints = 0;
    QElapsedTimer clock;
    // When the last paint began, in nanoseconds on the clock.
    qint64 lastPaintAt = 0;
};

class ShownConsole
{
public:
    ShownConsole()
    {
        TclConsolefactory factory(executableName);
        console = std::make_unique<TclConsole>(factory, fileDialog, nullptr);
        console->resize(800, 600);
        console->show();
        if (!QTest::qWaitForWindowExposed(console.get())) {
            std::fprintf(stderr, "the console window was never exposed\n");
            std::exit(1);
        }
        pane = console->findChild<QTextEdit *>();
        watcher = std::make_unique<PaintWatcher>(pane);
        // The first command pays for things every later one finds ready.
        run("puts warm-up");
        console->clearContent();
        watcher->waitUntilEndPainted();
    }

    // From executeCommand until the pane has painted its end; also reports
    // how long executeCommand itself took when @p key is given.
    double run(const std::string &script, const char *key = nullptr)
    {
        QElapsedTimer timer;
        timer.start();
        console->executeCommand(QString::fromStdString(script), false);
        const double executed = microseconds(timer);
        watcher->waitUntilEndPainted();
        const double painted = microseconds(timer);
        if (key) {
            report(key, executed);
        }
        return painted;
    }

    NoFileDialog fileDialog;
    std::unique_ptr<TclConsole> console;
    QTextEdit *pane = nullptr;
    std::unique_ptr<PaintWatcher> watcher;
};

int runConsole(const std::string &kind, long lines)
{
    ShownConsole shown;
    const int paintsBefore = shown.watcher->paints;
    report("us", shown.run(benchScript(kind, lines), "exec_us"));
    // The pane paints while the command runs, not only once it has ended.
    report("paints", shown.watcher->paints - paintsBefore);
    report("blocks", shown.pane->document()->blockCount());
    return 0;
}

// `exec seq 1 N >@stdout` in the shown console: until painted ("us"), until
// executeCommand returned ("exec_us"), and exec alone, the program writing
// into the console's file ("exec_only_us").
int runExec(long lines)
{
    ShownConsole shown;
    const std::string exec = "exec seq 1 " + std::to_string(lines) + " >@stdout";
    report("us", shown.run(exec, "exec_us"));
    report("blocks", shown.pane->document()->blockCount());
    shown.console->clearContent();
    const Zolvan::Tcl::Console::CommandResult timed = shown.console->executeCommand(
        QString::fromStdString("set start [clock microseconds]; " + exec + "; expr {[clock microseconds] - $start}"), false);
    report("exec_only_us", timed.message.toDouble());
    return 0;
}

int runStop(const std::string &kind)
{
    const std::string script = kind == "loop"         ? "while 1 {}"
                               : kind == "incr"       ? "set i 0; while 1 {incr i}"
                               : kind == "program"    ? "sleep 30"
                               : kind == "child"      ? "[interp create] eval {while 1 {}}"
                               : kind == "safe-child" ? "[interp create -safe] eval {while 1 {}}"
                                                      : "after 20000";
    ShownConsole shown;
    QAction *stop = nullptr;
    for (QAction *action : shown.console->findChildren<QAction *>()) {
        if (action->text() == QLatin1String("Stop")) {
            stop = action;
        }
    }
    if (!stop) {
        std::fprintf(stderr, "the console has no Stop action\n");
        return 1;
    }
    std::vector<double> latencies;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer sinceClick;
        // Clicked from the host's loop while the command runs, as a user would.
        QTimer::singleShot(200, shown.console.get(), [&sinceClick, stop] {
            sinceClick.start();
            stop->trigger();
        });
        shown.console->executeCommand(QString::fromStdString(script), false);
        if (!sinceClick.isValid()) {
            std::fprintf(stderr, "the command ended before Stop\n");
            return 1;
        }
        latencies.push_back(microseconds(sinceClick));
    }
    report("us", median(latencies));
    report("worst_us", *std::max_element(latencies.begin(), latencies.end()));
    return 0;
}

int runProgram(const std::string &form, long lines)
{
    const std::string count = std::to_string(lines);
    const std::string command = form == "exec" ? "exec seq " + count + " >@stdout" : "seq " + count;
    ShownConsole shown;
    const qint64 started = shown.watcher->clock.nsecsElapsed();
    const auto result = shown.console->executeCommand(QString::fromStdString(command), false);
    if (!result.success) {
        std::fprintf(stderr, "%s: %s\n", command.c_str(), result.message.toLocal8Bit().constData());
        return 1;
    }
    // The end may have painted before the command returned: the time is
    // that of the last paint once the pane has painted everything.
    int paints;
    do {
        paints = shown.watcher->paints;
        QTest::qWait(50);
    } while (paints != shown.watcher->paints);
    if (!shown.watcher->endInView()) {
        std::fprintf(stderr, "the pane does not show its end\n");
        return 1;
    }
    const double painted = double(shown.watcher->lastPaintAt - started) / 1000.0;
    // The pane keeps many lines to a block: the last line is the last but one piece of its text.
    const QString last = shown.pane->toPlainText().section(QLatin1Char('\n'), -2, -2);
    if (last != QString::fromStdString(count)) {
        std::fprintf(stderr, "the pane ends with \"%s\", not the program's last line\n", last.toLocal8Bit().constData());
        return 1;
    }
    report("us", painted);
    return 0;
}

int runGrowth()
{
    const std::string thousand = benchScript("plain", 1000);
    ShownConsole shown;
    report("empty_us", shown.run(thousand));
    shown.console->clearContent();
    shown.run(benchScript("plain", 100000));
    report("full_us", shown.run(thousand));
    std::vector<double> single;
    for (int i = 0; i < 7; ++i) {
        single.push_back(shown.run("puts x"));
    }
    report("puts_us", median(single));
    report("blocks", shown.pane->document()->blockCount());
    return 0;
}

// --- the bare widget -----------------------------------------------------------

// What a host gets without the console: the same script in a bare Tcl
// interpreter whose stdout, configured as the console's, hands each write
// to a read-only QPlainTextEdit of the pane's size and font (keeping no undo
// history, as the pane keeps none) through a cursor kept at its end; the
// writes between two paints go in one edit block, and every 40 ms (the
// interval of the console's safe points), or every K lines to paint as
// often as the console painted the same script, it scrolls to the end and
// paints.
class ShownBareWidget
{
public:
    // Paints every 40 ms, or every @p linesPerPaint lines when that is positive.
    explicit ShownBareWidget(long linesPerPaint)
        : linesPerPaint(linesPerPaint)
    {
        QSize paneSize;
        QFont paneFont;
        {
            ShownConsole shown;
            paneSize = shown.pane->size();
            paneFont = shown.pane->font();
        }
        edit.setReadOnly(true);
        edit.setFont(paneFont);
        edit.document()->setUndoRedoEnabled(false);
        edit.resize(paneSize);
        edit.show();
        if (!QTest::qWaitForWindowExposed(&edit)) {
            std::fprintf(stderr, "the bare widget's window was never exposed\n");
            std::exit(1);
        }
        format.setForeground(Qt::blue);
        cursor = QTextCursor(edit.document());
        watcher = std::make_unique<PaintWatcher>(&edit);

        Tcl_FindExecutable(executableName);
        Tcl_SetStdChannel(countingChannel("stdout"), TCL_STDOUT);
        interp = Tcl_CreateInterp();
        if (Tcl_Init(interp) != TCL_OK) {
            std::fprintf(stderr, "Tcl_Init: %s\n", Tcl_GetStringResult(interp));
            std::exit(1);
        }
        bareOutput = [this](const char *bytes, int length) { write(bytes, length); };
    }

    ~ShownBareWidget()
    {
        bareOutput = nullptr;
        Tcl_DeleteInterp(interp);
    }

    void write(const char *bytes, int length)
    {
        const QString text = QString::fromUtf8(bytes, length);
        cursor.insertText(text, format);
        linesSincePaint += text.count(QLatin1Char('\n'));
        if (linesPerPaint > 0 ? linesSincePaint >= linesPerPaint : sincePaint.elapsed() >= 40) {
            paint();
            cursor.beginEditBlock();
        }
    }

    void paint()
    {
        cursor.endEditBlock();
        QScrollBar *bar = edit.verticalScrollBar();
        bar->setValue(bar->maximum());
        watcher->waitUntilEndPainted();
        sincePaint.restart();
        linesSincePaint = 0;
    }

    // From the script's start until the widget has painted its end.
    double run(const std::string &script)
    {
        QElapsedTimer timer;
        timer.start();
        sincePaint.start();
        cursor.beginEditBlock();
        if (Tcl_Eval(interp, script.c_str()) != TCL_OK) {
            std::fprintf(stderr, "script: %s\n", Tcl_GetStringResult(interp));
            std::exit(1);
        }
        paint();
        return microseconds(timer);
    }

    const long linesPerPaint;
    long linesSincePaint = 0;
    QPlainTextEdit edit;
    QTextCharFormat format;
    QTextCursor cursor;
    QElapsedTimer sincePaint;
    std::unique_ptr<PaintWatcher> watcher;
    Tcl_Interp *interp = nullptr;
};

// Under callgrind, --toggle-collect='*profiledBareRun*' counts one script
// and its paints alone.
Q_NEVER_INLINE double profiledBareRun(ShownBareWidget &bare, const std::string &script)
{
    return bare.run(script);
}

// As profile does for the console: @p filled lines first, then `puts x`,
// then the measured script, or `puts x` seven times when there is none.
int runBare(long filled, const std::string &script, long linesPerPaint)
{
    ShownBareWidget bare(linesPerPaint);
    if (filled > 0) {
        bare.run(benchScript("plain", filled));
    }
    bare.run("puts x");
    const int paintsBefore = bare.watcher->paints;
    if (script.empty()) {
        std::vector<double> single;
        for (int i = 0; i < 7; ++i) {
            single.push_back(profiledBareRun(bare, "puts x"));
        }
        report("us", median(single));
    } else {
        report("us", profiledBareRun(bare, script));
    }
    report("paints", bare.watcher->paints - paintsBefore);
    report("blocks", bare.edit.document()->blockCount());
    return 0;
}

// --- prompt -------------------------------------------------------------------

// A line of Tcl with every kind the prompt colours, @p length characters long.
QString tclLine(int length)
{
    const QString piece = QStringLiteral("set v($i) [list \"$x y\" {a b} $::c] ; ");
    QString line = QStringLiteral("puts ");
    while (line.size() < length) {
        line += piece;
    }
    line.truncate(length);
    return line;
}

double keyPress(QWidget *editor, QWidget *row, Qt::Key key)
{
    QElapsedTimer timer;
    timer.start();
    QTest::keyClick(editor, key);
    row->repaint();
    return microseconds(timer);
}

int runPrompt()
{
    using Zolvan::Tcl::Console::CommandHighlighter;
    ShownConsole shown;
    const Zolvan::Tcl::Console::ConsoleWidgets widgets = widgetsOf(*shown.console);
    QLineEdit *lineEdit = widgets.lineEdit;
    lineEdit->setFocus();
    const std::pair<const char *, int> lines[] = {{"key_10k_us", 10000}, {"key_1m_us", 1000000}};
    for (const auto &line : lines) {
        lineEdit->setText(tclLine(line.second));
        std::vector<double> times;
        for (int i = 0; i < 7; ++i) {
            times.push_back(keyPress(lineEdit, widgets.promptRow, Qt::Key_X));
            QTest::keyClick(lineEdit, Qt::Key_Backspace);
        }
        // The short line is coloured; the long one is past the limit.
        if (promptFormats(*shown.console).isEmpty() != (line.second > CommandHighlighter::maximumColouredLength)) {
            std::fprintf(stderr, "the line of %d characters was coloured wrongly\n", line.second);
            return 1;
        }
        if (promptCommand(*shown.console) != tclLine(line.second)) {
            std::fprintf(stderr, "the line of %d characters was not kept whole\n", line.second);
            return 1;
        }
        report(line.first, median(times));
    }
    // Home and End in turn: each takes the line edit to the other end of the
    // megabyte.
    std::vector<double> jumps;
    for (int i = 0; i < 7; ++i) {
        jumps.push_back(keyPress(lineEdit, widgets.promptRow, i % 2 == 0 ? Qt::Key_Home : Qt::Key_End));
    }
    report("jump_1m_us", median(jumps));
    lineEdit->clear();

    // Qt's own line edit beside it, as wide, with the same megabyte.
    QLineEdit bare;
    bare.setMaxLength(std::numeric_limits<int>::max());
    bare.resize(lineEdit->size());
    bare.setText(tclLine(1000000));
    bare.show();
    if (!QTest::qWaitForWindowExposed(&bare)) {
        std::fprintf(stderr, "the bare line edit was never exposed\n");
        return 1;
    }
    std::vector<double> bareTimes;
    for (int i = 0; i < 7; ++i) {
        bareTimes.push_back(keyPress(&bare, &bare, Qt::Key_X));
        QTest::keyClick(&bare, Qt::Key_Backspace);
    }
    report("bare_key_1m_us", median(bareTimes));
    bare.hide();
    lineEdit->setFocus();

    QStringList command;
    for (int i = 0; i < 200; ++i) {
        command << tclLine(60);
    }
    std::vector<double> times;
    for (int i = 0; i < 7; ++i) {
        shown.console->setHistory({command.join(QLatin1Char('\n'))});
        lineEdit->setFocus();
        times.push_back(keyPress(lineEdit, widgets.promptRow, Qt::Key_Up));
        if (!widgets.multiLineEditor->isVisible() || widgets.multiLineEditor->document()->blockCount() != 200) {
            std::fprintf(stderr, "the command was not recalled whole\n");
            return 1;
        }
        QTest::keyClick(widgets.multiLineEditor, Qt::Key_Escape);
    }
    report("recall_200_us", median(times));
    return 0;
}

// --- find ---------------------------------------------------------------------

// The search the last key of the line's text starts scans the whole pane:
// the one before it matched a line a tenth of the way down, and typing
// searches again from the view's top.
int runFind(long lines)
{
    ShownConsole shown;
    shown.run(benchScript("plain", lines));
    const QString last = QStringLiteral("line %1").arg(lines - 1);
    shown.pane->verticalScrollBar()->setValue(0);
    shown.console->paneAction(TclConsole::PaneAction::Find)->trigger();
    auto *field = shown.pane->findChild<QLineEdit *>();
    auto *matchCase = shown.pane->findChild<QCheckBox *>();
    if (!field || !matchCase) {
        std::fprintf(stderr, "no find field\n");
        return 1;
    }
    QTest::keyClicks(field, last);
    for (const bool caseSensitive : {false, true}) {
        matchCase->setChecked(caseSensitive);
        std::vector<double> times;
        for (int i = 0; i < 5; ++i) {
            QTest::keyClick(field, Qt::Key_Backspace);
            QElapsedTimer timer;
            timer.start();
            QTest::keyClick(field, last.back().toLatin1());
            times.push_back(microseconds(timer));
            if (shown.pane->textCursor().selectedText() != last) {
                std::fprintf(stderr, "the last line was not found\n");
                return 1;
            }
        }
        report(caseSensitive ? "case_us" : "any_case_us", median(times));
    }
    // The first search after the pane changed reads its text again: closed
    // and opened again, the bar has none.
    matchCase->setChecked(false);
    std::vector<double> times;
    for (int i = 0; i < 5; ++i) {
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClick(field, Qt::Key_Escape);
        shown.pane->verticalScrollBar()->setValue(0);
        shown.console->paneAction(TclConsole::PaneAction::Find)->trigger();
        QTest::keyClick(field, Qt::Key_End);
        QElapsedTimer timer;
        timer.start();
        QTest::keyClick(field, last.back().toLatin1());
        times.push_back(microseconds(timer));
        if (shown.pane->textCursor().selectedText() != last) {
            std::fprintf(stderr, "the last line was not found\n");
            return 1;
        }
    }
    report("first_us", median(times));
    report("blocks", shown.pane->document()->blockCount());
    return 0;
}

// Under callgrind, --toggle-collect='*profiledRun*' counts one command and
// its paint alone.
Q_NEVER_INLINE double profiledRun(ShownConsole &shown, const std::string &script)
{
    return shown.run(script);
}

int runProfile(long filled, const std::string &script)
{
    ShownConsole shown;
    if (filled > 0) {
        shown.run(benchScript("plain", filled));
    }
    // The command after the filling one is left out, as in growth.
    shown.run("puts x");
    const int paintsBefore = shown.watcher->paints;
    report("us", profiledRun(shown, script));
    report("paints", shown.watcher->paints - paintsBefore);
    return 0;
}

// --- start-up -----------------------------------------------------------------

double bareTclStartup()
{
    QElapsedTimer timer;
    timer.start();
    Tcl_FindExecutable(executableName);
    Tcl_Interp *interp = Tcl_CreateInterp();
    if (Tcl_Init(interp) != TCL_OK || Tk_Init(interp) != TCL_OK) {
        std::fprintf(stderr, "init: %s\n", Tcl_GetStringResult(interp));
        std::exit(1);
    }
    const double elapsed = microseconds(timer);
    Tcl_DeleteInterp(interp);
    return elapsed;
}

double consoleStartup()
{
    NoFileDialog fileDialog;
    QElapsedTimer timer;
    timer.start();
    TclConsolefactory factory(executableName);
    auto console = std::make_unique<TclConsole>(factory, fileDialog, nullptr);
    const double elapsed = microseconds(timer);
    console.reset();
    return elapsed;
}

int runStartup(double (*startup)())
{
    report("first_us", startup());
    std::vector<double> later;
    for (int i = 0; i < 5; ++i) {
        later.push_back(startup());
    }
    report("later_us", median(later));
    return 0;
}

// --- memory -------------------------------------------------------------------

// One line of @p bytes characters written by `puts`: until painted, and the
// memory it took (resident after, less before).
int runLongLine(long bytes)
{
    ShownConsole shown;
    shown.run("set line [string repeat x " + std::to_string(bytes) + "]; puts ready");
    const long before = procStatusKb("VmRSS");
    report("us", shown.run("puts $line"));
    report("rss_growth_kb", double(procStatusKb("VmRSS") - before));
    report("bytes", double(bytes));
    return 0;
}

int runMemory(const std::string &kind, long lines)
{
    ShownConsole shown;
    const long before = procStatusKb("VmHWM");
    shown.run(benchScript(kind, lines));
    const long after = procStatusKb("VmHWM");
    report("hwm_before_kb", double(before));
    report("hwm_after_kb", double(after));
    report("rss_after_kb", double(procStatusKb("VmRSS")));
    report("kb_per_line", double(after - before) / double(lines));
    return 0;
}

// --- the event loop -------------------------------------------------------------

// Runs Qt's loop for @p ms milliseconds.
void runEventLoopFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The process's CPU time, all threads, in microseconds.
double cpuMicroseconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (double(usage.ru_utime.tv_sec) + double(usage.ru_stime.tv_sec)) * 1e6 + double(usage.ru_utime.tv_usec)
        + double(usage.ru_stime.tv_usec);
}

// Runs Qt's loop idle for @p seconds after a settling second and reports
// what it cost: the GUI thread's wake-ups and the process's CPU share.
int reportIdle(int seconds)
{
    runEventLoopFor(1000);
    // This process's main thread: the one that runs Qt's loop.
    const long before = procStatusKb("voluntary_ctxt_switches");
    const double cpuBefore = cpuMicroseconds();
    QElapsedTimer wall;
    wall.start();
    runEventLoopFor(seconds * 1000);
    const double cpu = cpuMicroseconds() - cpuBefore;
    const double elapsed = microseconds(wall);
    const long after = procStatusKb("voluntary_ctxt_switches");
    report("wakeups_per_s", double(after - before) / seconds);
    report("cpu_percent", 100.0 * cpu / elapsed);
    return 0;
}

int runIdle(int consoles, int seconds)
{
    NoFileDialog fileDialog;
    TclConsolefactory factory(executableName);
    std::vector<std::unique_ptr<TclConsole>> shown;
    for (int i = 0; i < consoles; ++i) {
        shown.push_back(std::make_unique<TclConsole>(factory, fileDialog, nullptr));
        shown.back()->show();
        if (!QTest::qWaitForWindowExposed(shown.back().get())) {
            std::fprintf(stderr, "a console window was never exposed\n");
            return 1;
        }
    }
    return reportIdle(seconds);
}

// The yardstick of runIdle(): a host with no Tcl at all.
int runIdleBare(int seconds)
{
    QLineEdit window;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        std::fprintf(stderr, "the window was never exposed\n");
        return 1;
    }
    window.setFocus();
    return reportIdle(seconds);
}

// The largest gap between two ticks of a host's 10 ms timer while a 700 ms
// after script runs that came due @p delay ms after another handler began.
int runGaps(int delay)
{
    ShownConsole shown;
    Tcl_Interp *interp = shown.console->tclInterpreter().tclInterp();
    QElapsedTimer sinceTick;
    double largestGap = 0;
    QTimer host;
    QObject::connect(&host, &QTimer::timeout, &host, [&] {
        const char *state = Tcl_GetVar(interp, "::state", TCL_GLOBAL_ONLY);
        if (state && std::strcmp(state, "busy") == 0 && sinceTick.isValid()) {
            largestGap = std::max(largestGap, microseconds(sinceTick) / 1000);
        }
        sinceTick.start();
    });
    host.start(10);
    shown.console->executeCommand(QStringLiteral("after 100 {after %1 {set ::state busy; set t [clock milliseconds]; "
                                                 "while {[clock milliseconds] - $t < 700} {}; set ::state done}}")
                                      .arg(delay),
                                  false);
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 10000) {
        const char *state = Tcl_GetVar(interp, "::state", TCL_GLOBAL_ONLY);
        if (state && std::strcmp(state, "done") == 0) {
            break;
        }
        runEventLoopFor(10);
    }
    report("largest_gap_ms", largestGap);
    return 0;
}

int benchDone(ClientData clientData, Tcl_Interp *, int, Tcl_Obj *const *)
{
    static_cast<QEventLoop *>(clientData)->quit();
    return TCL_OK;
}

int runEvents(const std::string &name, const std::string &scriptFile)
{
    ShownConsole shown;
    Zolvan::Tcl::Interpreter::ITclInterpreter &interpreter = shown.console->tclInterpreter();
    QEventLoop loop;
    interpreter.addCommand(QStringLiteral("bench_done"), &benchDone, &loop, QStringLiteral("Ends the measurement"));
    interpreter.executeCommand(QStringLiteral("source {%1}").arg(QString::fromStdString(scriptFile)));
    shown.console->executeCommand(QStringLiteral("bench::%1").arg(QString::fromStdString(name)), false);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    const QString result = interpreter.executeCommand(QStringLiteral("if {[info exists ::bench::result]} {set ::bench::result}"));
    const QStringList pairs = result.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (pairs.size() < 2) {
        std::fprintf(stderr, "the measurement did not finish\n");
        return 1;
    }
    for (int i = 0; i + 1 < pairs.size(); i += 2) {
        report(pairs[i].toUtf8().constData(), pairs[i + 1].toDouble());
    }
    return 0;
}

// --- the typed host API ------------------------------------------------------

int rawAddCommand(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    if (objc != 3) {
        Tcl_WrongNumArgs(interp, 1, objv, "a b");
        return TCL_ERROR;
    }
    int a = 0;
    int b = 0;
    if (Tcl_GetIntFromObj(interp, objv[1], &a) != TCL_OK || Tcl_GetIntFromObj(interp, objv[2], &b) != TCL_OK) {
        return TCL_ERROR;
    }
    Tcl_SetObjResult(interp, Tcl_NewIntObj(a + b));
    return TCL_OK;
}

// An object of the host's with one slot that takes an int.
class Counter : public QObject
{
    Q_OBJECT
public:
    long long total = 0;

public Q_SLOTS:
    void add(int amount) { total += amount; }
};

// The same call as one Tcl_ObjCmdProc.
int rawCounterAddCommand(ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    if (objc != 2) {
        Tcl_WrongNumArgs(interp, 1, objv, "amount");
        return TCL_ERROR;
    }
    int amount = 0;
    if (Tcl_GetIntFromObj(interp, objv[1], &amount) != TCL_OK) {
        return TCL_ERROR;
    }
    static_cast<Counter *>(clientData)->add(amount);
    Tcl_ResetResult(interp);
    return TCL_OK;
}

// Medians of five runs of each, taken in turns, so that a busy moment of the
// machine falls on both alike.
template<typename Run, typename Against>
std::pair<double, double> mediansOfFive(Run run, Against against)
{
    std::vector<double> runTimes;
    std::vector<double> againstTimes;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer timer;
        timer.start();
        run();
        runTimes.push_back(microseconds(timer));
        timer.start();
        against();
        againstTimes.push_back(microseconds(timer));
    }
    return {median(runTimes), median(againstTimes)};
}

int runHost()
{
    using Zolvan::Tcl::Interpreter::TclInterpreter;
    TclInterpreter interpreter(executableName);
    interpreter.initInterpreter();
    auto &tcl = Zolvan::Tcl::Host::Interp::of(interpreter);
    tcl.command("add", [](int a, int b) { return a + b; }).args({Zolvan::Tcl::Host::Arg("a"), Zolvan::Tcl::Host::Arg("b")});
    interpreter.addCommand(QStringLiteral("raw_add"), &rawAddCommand, nullptr, QString());

    // Per call as Tcl's `time` gives it, the typed command and the raw one
    // in turns in the same run; no loop of Tcl's own dilutes the ratio.
    const auto perCall = [&interpreter](const char *call, const char *against) {
        const auto timed = [&interpreter](const char *command) {
            const QString result = interpreter.executeCommand(QStringLiteral("time {%1} 100000").arg(QLatin1String(command)));
            return result.section(QLatin1Char(' '), 0, 0).toDouble();
        };
        // Each once first, so that neither pays for compiling its script.
        timed(call);
        timed(against);
        std::vector<double> calls;
        std::vector<double> raws;
        for (int i = 0; i < 5; ++i) {
            calls.push_back(timed(call));
            raws.push_back(timed(against));
        }
        return std::make_pair(median(calls), median(raws));
    };
    const std::pair<double, double> add = perCall("add 1 2", "raw_add 1 2");
    report("typed_add_us", add.first);
    report("raw_add_us", add.second);

    Counter counter;
    tcl.expose("counter", &counter);
    interpreter.addCommand(QStringLiteral("raw_counter_add"), &rawCounterAddCommand, &counter, QString());
    const std::pair<double, double> slot = perCall("counter add 5", "raw_counter_add 5");
    report("exposed_slot_us", slot.first);
    report("raw_slot_us", slot.second);

    const QString script = QStringLiteral("expr {6 * 7}");
    long long sum = 0;
    const std::pair<double, double> eval = mediansOfFive(
        [&] {
            for (int i = 0; i < 100000; ++i) {
                sum += tcl.eval<int>(script);
            }
        },
        [&] {
            for (int i = 0; i < 100000; ++i) {
                sum += interpreter.executeCommand(script).toInt();
            }
        });
    report("eval_int_us", eval.first);
    report("execute_toint_us", eval.second);
    return sum == 10LL * 100000 * 42 ? 0 : 1;
}

// --- scripts posted from other threads ----------------------------------------

int runPost()
{
    using Zolvan::Tcl::Interpreter::TclInterpreter;
    constexpr int posts = 10000;
    TclInterpreter interpreter(executableName);
    interpreter.initInterpreter();
    const Zolvan::Tcl::Host::Poster poster = Zolvan::Tcl::Host::Interp::of(interpreter).poster();
    QEventLoop loop;
    interpreter.addCommand(QStringLiteral("bench_done"), &benchDone, &loop, QStringLiteral("Ends the measurement"));
    interpreter.executeCommand(QStringLiteral("proc chain {n} {if {$n > 0} {after 0 [list chain [incr n -1]]} else bench_done}"));

    // The worker ends Qt's loop once its last script has come back. Its
    // voluntary context switches are its wake-ups (each wait that blocks).
    double switches = 0;
    const auto fromWorker = [&](bool waitForEach, bool posting) {
        return [&loop, &poster, &interpreter, &switches, waitForEach, posting] {
            std::thread worker([&loop, &poster, &interpreter, &switches, waitForEach, posting] {
                const long before = voluntarySwitches();
                QFuture<QVariant> last;
                for (int i = 0; i < posts; ++i) {
                    if (posting) {
                        last = poster.post("set x 1");
                    } else {
                        // What a host writes without a Poster: a queued call that keeps a promise.
                        auto promise = std::make_shared<QFutureInterface<QVariant>>();
                        promise->reportStarted();
                        last = promise->future();
                        QMetaObject::invokeMethod(
                            &loop,
                            [&interpreter, promise] {
                                const QVariant value(interpreter.executeCommand(QStringLiteral("set x 1")));
                                promise->reportResult(value);
                                promise->reportFinished();
                            },
                            Qt::QueuedConnection);
                    }
                    if (waitForEach) {
                        last.waitForFinished();
                    }
                }
                last.waitForFinished();
                switches = before < 0 ? -1 : double(voluntarySwitches() - before) / posts;
                QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
            });
            loop.exec();
            worker.join();
        };
    };
    const auto fromTcl = [&](const QString &script) {
        return [&loop, &interpreter, script] {
            interpreter.executeCommand(script);
            loop.exec();
        };
    };
    const std::pair<double, double> roundTrips =
        mediansOfFive(fromWorker(true, true), fromTcl(QStringLiteral("chain %1").arg(posts)));
    report("post_round_trip_us", roundTrips.first / posts);
    report("after_zero_chain_us", roundTrips.second / posts);
    fromWorker(true, true)();
    if (switches >= 0) {
        report("post_wakeups", switches);
    }
    const std::pair<double, double> invoked = mediansOfFive(fromWorker(true, true), fromWorker(true, false));
    report("post_beside_invoke_us", invoked.first / posts);
    report("invoke_promise_us", invoked.second / posts);
    fromWorker(true, false)();
    if (switches >= 0) {
        report("invoke_wakeups", switches);
    }
    const std::pair<double, double> queued = mediansOfFive(
        fromWorker(false, true), fromTcl(QStringLiteral("for {set i 0} {$i < %1} {incr i} {after 0 {set x 1}}; after 0 bench_done").arg(posts)));
    report("post_queued_us", queued.first / posts);
    report("after_zero_queued_us", queued.second / posts);
    return 0;
}

int usage()
{
    std::fprintf(stderr,
                 "usage: zolvanbench script|limit|console|memory <plain|mixed> <N>\n"
                 "       zolvanbench growth|startup-tcl|startup-console|host|post|versions\n"
                 "       zolvanbench profile <N> <script>\n"
                 "       zolvanbench find <N>\n"
                 "       zolvanbench prompt\n"
                 "       zolvanbench bare <filled> [script [K]]\n"
                 "       zolvanbench exec <N>\n"
                 "       zolvanbench longline <characters>\n"
                 "       zolvanbench idle <consoles> <seconds>\n"
                 "       zolvanbench idle-bare <seconds>\n"
                 "       zolvanbench events <measurement> <script file>\n"
                 "       zolvanbench stop <loop|incr|sleep|program|child|safe-child>\n"
                 "       zolvanbench program <typed|exec> <N>\n"
                 "       zolvanbench gaps <delay ms>\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        return usage();
    }
    executableName = argv[0];
    const std::string mode = argv[1];
    const bool takesScript = mode == "script" || mode == "limit" || mode == "console" || mode == "memory";
    std::string kind;
    long lines = 0;
    if (takesScript) {
        if (argc != 4) {
            return usage();
        }
        kind = argv[2];
        lines = std::strtol(argv[3], nullptr, 10);
        if ((kind != "plain" && kind != "mixed") || lines <= 0) {
            return usage();
        }
    }
    if (mode == "script") {
        std::printf("%s\n", benchScript(kind, lines).c_str());
        return 0;
    }
    if (mode == "versions") {
        std::printf("Qt %s, Tcl %s\n", qVersion(), TCL_PATCH_LEVEL);
        return 0;
    }
    if (mode == "limit") {
        return runLimit(kind, lines);
    }
    if (mode == "startup-tcl") {
        // The host has its QApplication before any console exists.
        QApplication app(argc, argv);
        return runStartup(&bareTclStartup);
    }

    QApplication app(argc, argv);
    if (mode == "console") {
        return runConsole(kind, lines);
    }
    if (mode == "stop" && argc == 3) {
        return runStop(argv[2]);
    }
    if (mode == "program" && argc == 4) {
        const long count = std::strtol(argv[3], nullptr, 10);
        const std::string form = argv[2];
        return count > 0 && (form == "typed" || form == "exec") ? runProgram(form, count) : usage();
    }
    if (mode == "growth") {
        return runGrowth();
    }
    if (mode == "prompt") {
        return runPrompt();
    }
    if (mode == "find" && argc == 3) {
        return runFind(std::strtol(argv[2], nullptr, 10));
    }
    if (mode == "bare" && argc >= 3 && argc <= 5) {
        return runBare(std::strtol(argv[2], nullptr, 10), argc >= 4 ? argv[3] : "", argc == 5 ? std::strtol(argv[4], nullptr, 10) : 0);
    }
    if (mode == "exec" && argc == 3) {
        return runExec(std::strtol(argv[2], nullptr, 10));
    }
    if (mode == "profile" && argc == 4) {
        return runProfile(std::strtol(argv[2], nullptr, 10), argv[3]);
    }
    if (mode == "host") {
        return runHost();
    }
    if (mode == "post") {
        return runPost();
    }
    if (mode == "startup-console") {
        return runStartup(&consoleStartup);
    }
    if (mode == "memory") {
        return runMemory(kind, lines);
    }
    if (mode == "longline" && argc == 3) {
        return runLongLine(std::strtol(argv[2], nullptr, 10));
    }
    if (mode == "gaps" && argc == 3) {
        return runGaps(int(std::strtol(argv[2], nullptr, 10)));
    }
    if (mode == "idle" && argc == 4) {
        return runIdle(int(std::strtol(argv[2], nullptr, 10)), int(std::strtol(argv[3], nullptr, 10)));
    }
    if (mode == "idle-bare" && argc == 3) {
        return runIdleBare(int(std::strtol(argv[2], nullptr, 10)));
    }
    if (mode == "events" && argc == 4) {
        return runEvents(argv[2], argv[3]);
    }
    return usage();
}

#include "zolvanbench.moc"
