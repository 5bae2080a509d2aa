/*
 * Checks GuiFileDialog by opening real Qt file dialogs and working them with simulated keys and
 * clicks. The service calls block until the dialog closes, so a DialogDriver is created before
 * each call; its timer fires inside the dialog's event loop, runs the test's lambda there and
 * rejects a dialog still open afterwards. The lambdas check the dialog or copy values out of it,
 * and the returned path is checked once the call is over. A failed check inside a lambda leaves
 * only the lambda, so tests ask currentTestFailed() or sawDialog() before trusting the result.
 * Each row works in its own temporary directory, built by init().
 */
#include <zolvantcl/dialogs/guifiledialog.h>

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <functional>
#include <memory>

using Zolvan::Common::Widgets::Dialogs::GuiFileDialog;

namespace {

const QString consoleCaption = QStringLiteral("Execute Tcl File");
// Two semicolons separate the name filters, so this string makes two entries in the dialog's
// filter box.
const QString consoleFilter = QStringLiteral("Tcl Files (*.tcl);;All Files (*.*)");
// The startDirectory rows show its effect: with 1, an empty directory argument leads to the last
// accepted file's directory; with 0 it does not.
const int consoleOptions = 1;

using DialogAction = std::function<void(QFileDialog *)>;

// Runs an action on the file dialog from inside its exec(), as a user would
// act on it. Whatever the action leaves open is rejected, so a failed check
// cannot leave the test waiting on a modal dialog.
class DialogDriver
{
public:
    // Has to be constructed before the blocking call, since nothing else can run the action once
    // that call has started. The connection captures this, and the timer member makes the class
    // non-copyable, so that pointer stays valid.
    explicit DialogDriver(DialogAction action)
        : m_action(std::move(action))
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            // The cast gives null while no modal widget is up or when it is of another kind. The
            // timer then simply tries again 10 ms later.
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible()) {
                return;
            }
            // The action runs event loops of its own while it waits, and another tick there would
            // start it a second time on the same dialog.
            m_timer.stop();
            m_sawDialog = true;
            act(dialog);
            // This handler runs within the dialog's exec(), which cannot return before it, so the
            // pointer can still be used after the action has closed the dialog.
            if (dialog->isVisible()) {
                dialog->reject();
            }
        });
        m_timer.start();
    }

    // Tells whether the action had its turn. Without this check, a call that never opened a dialog
    // would skip every check in the action unnoticed.
    bool sawDialog() const
    {
        return m_sawDialog;
    }

private:
    // Keys go to the focus widget only once the dialog is the active window.
    void act(QFileDialog *dialog)
    {
        // A failing QVERIFY returns from act() only. Control goes back to the timer handler, which
        // then rejects the dialog.
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        dialog->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        m_action(dialog);
    }

    DialogAction m_action;
    QTimer m_timer;
    bool m_sawDialog = false;
};

// The list or the detail view, whichever the dialog shows: Qt keeps the
// user's choice in its settings.
QAbstractItemView *shownFileView(QFileDialog *dialog)
{
    // "listView" and "treeView" are object names inside Qt's own widget dialog, as are the names
    // used by the helpers below. The native dialogs have no such children.
    auto *list = dialog->findChild<QListView *>(QStringLiteral("listView"));
    if (list && list->isVisible()) {
        return list;
    }
    return dialog->findChild<QTreeView *>(QStringLiteral("treeView"));
}

// Finds an entry by its displayed name in the first column. It does not wait, and gives an invalid
// index if the name is absent, so call waitUntilListed() first.
QModelIndex listedIndex(QFileDialog *dialog, const QString &name)
{
    QAbstractItemView *view = shownFileView(dialog);
    if (!view || !view->model()) {
        return QModelIndex();
    }
    // The model holds a whole directory tree; rows have to be counted and fetched below the view's
    // root to get the directory on display.
    const QModelIndex root = view->rootIndex();
    for (int row = 0; row < view->model()->rowCount(root); ++row) {
        const QModelIndex index = view->model()->index(row, 0, root);
        if (index.data().toString() == name) {
            return index;
        }
    }
    return QModelIndex();
}

// Gives an empty list if there is no view or model yet, which waitUntilListed() treats as not
// ready.
QStringList listedNames(QFileDialog *dialog)
{
    QAbstractItemView *view = shownFileView(dialog);
    QStringList names;
    if (!view || !view->model()) {
        return names;
    }
    const QModelIndex root = view->rootIndex();
    for (int row = 0; row < view->model()->rowCount(root); ++row) {
        names << view->model()->index(row, 0, root).data().toString();
    }
    return names;
}

// The directory model fills in from a thread, so the listing needs a wait.
bool waitUntilListed(QFileDialog *dialog, const QStringList &names)
{
    // Handles events between tries and returns false when qWaitFor's default timeout runs out. The
    // list is read afresh each time because rows are still arriving; names beyond those asked for
    // do not matter.
    return QTest::qWaitFor([&] {
        const QStringList listed = listedNames(dialog);
        for (const QString &name : names) {
            if (!listed.contains(name)) {
                return false;
            }
        }
        return true;
    });
}

QLineEdit *fileNameEdit(QFileDialog *dialog)
{
    return dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
}

QComboBox *fileTypeCombo(QFileDialog *dialog)
{
    return dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
}

// Returns null if the box or the button is missing. The accepting button depends on the dialog's
// mode: these tests ask for Open when opening and Save when saving.
QPushButton *dialogButton(QFileDialog *dialog, QDialogButtonBox::StandardButton which)
{
    auto *box = dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
    return box ? box->button(which) : nullptr;
}

QStringList comboTexts(QComboBox *combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i) {
        texts << combo->itemText(i);
    }
    return texts;
}

// Resolves symbolic links, so that two routes to the same directory compare equal, for instance
// when the temporary directory lies behind a link. A path that does not exist gives an empty
// string.
QString canonical(const QString &path)
{
    return QDir(path).canonicalPath();
}

void typeAndOpen(QFileDialog *dialog, const QString &entry)
{
    QLineEdit *edit = fileNameEdit(dialog);
    QVERIFY(edit);
    QTest::keyClicks(edit, entry);
    QPushButton *open = dialogButton(dialog, QDialogButtonBox::Open);
    QVERIFY(open);
    // The dialog enables the button in response to the typed text, and a click on a disabled
    // button does nothing. Waiting here keeps the click from being lost.
    QTRY_VERIFY(open->isEnabled());
    QTest::mouseClick(open, Qt::LeftButton);
}

enum class Gesture { TypeAndReturn, TypeAndOpen, ClickAndOpen };

} // namespace

// Lets a test data column hold the enum. The macro specialises a Qt template, so it has to stand
// outside the unnamed namespace.
Q_DECLARE_METATYPE(Gesture)

class GuiFileDialogTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void acceptedFileComesBack_data();
    void acceptedFileComesBack();
    void cancelReturnsEmpty_data();
    void cancelReturnsEmpty();
    void tclFilesAreListed_data();
    void tclFilesAreListed();
    void captionAndFilterAreThePassedOnes_data();
    void captionAndFilterAreThePassedOnes();
    void selectedFilter_data();
    void selectedFilter();
    void startDirectory_data();
    void startDirectory();
    void saveDialogGivesTheChosenFile_data();
    void saveDialogGivesTheChosenFile();

private:
    // Opens the dialog with the console's caption and filter and without a parent. Tests that need
    // other values create their own DialogDriver.
    QString run(const GuiFileDialog &service, const QString &dir, int options, QString *selectedFilter, const DialogAction &action);
    void createFile(const QString &relativePath);

    // Owns the directory on disk, which is deleted with its contents when this is reset.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Canonical path of that directory, without a trailing slash; expected results are made by
    // adding '/' and a relative name.
    QString m_root;
};

// Runs once before the first init(), so both settings are in force before any dialog is created.
void GuiFileDialogTest::initTestCase()
{
    // The platform's native dialog cannot be driven; Qt's widget dialog can.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    // Qt's dialog saves its view state in Qt's settings; keep it out of the user's.
    QStandardPaths::setTestModeEnabled(true);
}

void GuiFileDialogTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_root = canonical(m_dir->path());
    // The directory must exist before createFile() puts inner.tcl into it, as opening a QFile does
    // not create missing directories.
    QVERIFY(QDir(m_root).mkdir(QStringLiteral("sub dir")));
    createFile(QStringLiteral("script.tcl"));
    createFile(QStringLiteral("with space.tcl"));
    createFile(QStringLiteral("notes.txt"));
    createFile(QStringLiteral("sub dir/inner.tcl"));
}

// Also removes whatever a test added to the directory, so each row finds the same four files.
void GuiFileDialogTest::cleanup()
{
    m_dir.reset();
}

// A failed open returns from this helper alone, with the failure recorded. The file is closed, and
// its text written out, when the QFile goes out of scope.
void GuiFileDialogTest::createFile(const QString &relativePath)
{
    QFile file(m_root + QLatin1Char('/') + relativePath);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("puts hello\n");
}

// Blocks until the dialog is closed. The driver lives on the stack for just that time, so its
// timer cannot reach a dialog opened later.
QString GuiFileDialogTest::run(const GuiFileDialog &service, const QString &dir, int options, QString *selectedFilter, const DialogAction &action)
{
    DialogDriver driver(action);
    const QString result = service.getOpenFileName(nullptr, consoleCaption, dir, consoleFilter, selectedFilter, options);
    if (!driver.sawDialog()) {
        // qFail() records the failure without leaving the function, so the result is still
        // returned and callers look at currentTestFailed() themselves.
        QTest::qFail("getOpenFileName returned without showing a modal file dialog", __FILE__, __LINE__);
    }
    return result;
}

void GuiFileDialogTest::acceptedFileComesBack_data()
{
    QTest::addColumn<Gesture>("gesture");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("expected");

    QTest::newRow("name typed, Return") << Gesture::TypeAndReturn << QStringLiteral("script.tcl") << QStringLiteral("script.tcl");
    QTest::newRow("name typed, Open") << Gesture::TypeAndOpen << QStringLiteral("script.tcl") << QStringLiteral("script.tcl");
    QTest::newRow("name with a space") << Gesture::TypeAndOpen << QStringLiteral("with space.tcl") << QStringLiteral("with space.tcl");
    QTest::newRow("relative path into a subdirectory") << Gesture::TypeAndOpen << QStringLiteral("sub dir/inner.tcl") << QStringLiteral("sub dir/inner.tcl");
    // Data functions run before init(), when this row's temporary directory does not exist yet.
    // The placeholder is therefore filled in by the test.
    QTest::newRow("absolute path elsewhere") << Gesture::TypeAndOpen << QStringLiteral("<root>/sub dir/inner.tcl") << QStringLiteral("sub dir/inner.tcl");
    QTest::newRow("clicked in the list, Open") << Gesture::ClickAndOpen << QStringLiteral("with space.tcl") << QStringLiteral("with space.tcl");
}

void GuiFileDialogTest::acceptedFileComesBack()
{
    // The path of the file the user accepts comes back absolute, with '/' separators, whichever way it was chosen.
    QFETCH(Gesture, gesture);
    QFETCH(QString, entry);
    QFETCH(QString, expected);
    entry.replace(QStringLiteral("<root>"), m_root);

    GuiFileDialog service;
    // A relative entry is resolved against the directory the dialog shows, here m_root, so "sub
    // dir/inner.tcl" comes back as m_root + "/sub dir/inner.tcl".
    const QString result = run(service, m_root, consoleOptions, nullptr, [&](QFileDialog *dialog) {
        switch (gesture) {
        case Gesture::TypeAndReturn:
            QTest::keyClicks(fileNameEdit(dialog), entry);
            QTest::keyClick(fileNameEdit(dialog), Qt::Key_Return);
            break;
        case Gesture::TypeAndOpen:
            typeAndOpen(dialog, entry);
            break;
        case Gesture::ClickAndOpen: {
            // If the name never turns up, this returns from the lambda and the driver rejects the
            // dialog; the invalid index is then never used.
            QVERIFY(waitUntilListed(dialog, {entry}));
            QAbstractItemView *view = shownFileView(dialog);
            const QModelIndex index = listedIndex(dialog, entry);
            // The rectangle taken below is only on screen if the row is, so a row further down has
            // to be scrolled into view before the click.
            view->scrollTo(index);
            // A real click moves the focus out of the name field; QTest's does not.
            view->setFocus(Qt::MouseFocusReason);
            // An item view receives its mouse events on the viewport, and visualRect() is in
            // viewport coordinates, so the click goes there and not to the view.
            QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->visualRect(index).center());
            // The selection reaches the name field through signals. Waiting for it ensures that
            // Open acts on the clicked file.
            QTRY_COMPARE(fileNameEdit(dialog)->text(), entry);
            QTest::mouseClick(dialogButton(dialog, QDialogButtonBox::Open), Qt::LeftButton);
            break;
        }
        }
    });
    // After a failure in the lambda the dialog was rejected and the result is empty; going on
    // would only report a second, misleading error.
    if (QTest::currentTestFailed()) {
        return;
    }

    QCOMPARE(result, m_root + QLatin1Char('/') + expected);
}

// Three ways to cancel. The last row matters most: a name that could be accepted is already in the
// field.
void GuiFileDialogTest::cancelReturnsEmpty_data()
{
    QTest::addColumn<bool>("typeFirst");
    QTest::addColumn<bool>("useCancelButton");

    QTest::newRow("Escape") << false << false;
    QTest::newRow("Cancel button") << false << true;
    QTest::newRow("name typed, then Cancel") << true << true;
}

void GuiFileDialogTest::cancelReturnsEmpty()
{
    // Cancelling returns an empty string, even with a valid file name typed.
    QFETCH(bool, typeFirst);
    QFETCH(bool, useCancelButton);

    GuiFileDialog service;
    const QString result = run(service, m_root, consoleOptions, nullptr, [&](QFileDialog *dialog) {
        if (typeFirst) {
            QTest::keyClicks(fileNameEdit(dialog), QStringLiteral("script.tcl"));
        }
        if (useCancelButton) {
            QPushButton *cancel = dialogButton(dialog, QDialogButtonBox::Cancel);
            QVERIFY(cancel);
            QTest::mouseClick(cancel, Qt::LeftButton);
        } else {
            QTest::keyClick(dialog, Qt::Key_Escape);
        }
        // Checked inside the lambda because the driver would otherwise reject an open dialog
        // itself, and the empty result would look like a working Cancel.
        QVERIFY(!dialog->isVisible());
    });
    if (QTest::currentTestFailed()) {
        return;
    }

    QVERIFY(result.isEmpty());
}

void GuiFileDialogTest::tclFilesAreListed_data()
{
    QTest::addColumn<int>("options");

    QTest::newRow("no option") << 0;
    QTest::newRow("the console's 1") << consoleOptions;
    // ~0 sets all bits of the int, among them the value of ShowDirsOnly, which would hide files if
    // the number were handed on as dialog options.
    QTest::newRow("every bit") << ~0;
}

void GuiFileDialogTest::tclFilesAreListed()
{
    // Whatever option bits are passed, the dialog lists .tcl files as choosable; 1 is not QFileDialog's ShowDirsOnly.
    QFETCH(int, options);

    GuiFileDialog service;
    const QString result = run(service, m_root, options, nullptr, [&](QFileDialog *dialog) {
        QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFile);
        // "sub dir" is expected beside the files, so directories stay open to browsing. On a
        // timeout the message names what was listed instead.
        QVERIFY2(waitUntilListed(dialog, {QStringLiteral("script.tcl"), QStringLiteral("with space.tcl"), QStringLiteral("sub dir")}),
                 qPrintable(listedNames(dialog).join(QStringLiteral(", "))));
        // Being listed is not enough, since an entry can be shown greyed out; the enabled flag is
        // what makes it choosable.
        QVERIFY(listedIndex(dialog, QStringLiteral("script.tcl")).flags() & Qt::ItemIsEnabled);
        QVERIFY(listedIndex(dialog, QStringLiteral("with space.tcl")).flags() & Qt::ItemIsEnabled);
    });
    if (QTest::currentTestFailed()) {
        return;
    }

    // The lambda leaves the dialog open, so the driver rejects it and the call returns an empty
    // string.
    QVERIFY(result.isEmpty());
}

void GuiFileDialogTest::captionAndFilterAreThePassedOnes_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("filters");

    QTest::newRow("the console's") << consoleCaption << consoleFilter
                                   << QStringList{QStringLiteral("Tcl Files (*.tcl)"), QStringLiteral("All Files (*.*)")};
    QTest::newRow("one filter") << QStringLiteral("Open a Text") << QStringLiteral("Text (*.txt)") << QStringList{QStringLiteral("Text (*.txt)")};
    // Only the double semicolon splits the string; the space between *.tcl and *.tk stays within a
    // single filter.
    QTest::newRow("three filters") << QStringLiteral("Pick")
                                   << QStringLiteral("Tcl (*.tcl *.tk);;Text (*.txt);;Anything (*)")
                                   << QStringList{QStringLiteral("Tcl (*.tcl *.tk)"), QStringLiteral("Text (*.txt)"), QStringLiteral("Anything (*)")};
}

void GuiFileDialogTest::captionAndFilterAreThePassedOnes()
{
    // The dialog shows the caption and the filters passed, the first filter in use, modal over the parent passed.
    QFETCH(QString, caption);
    QFETCH(QString, filter);
    QFETCH(QStringList, filters);

    QWidget parent;
    parent.show();
    GuiFileDialog service;
    // run() passes no parent and a fixed caption, so this test sets up the driver itself and must
    // check sawDialog() on its own.
    DialogDriver driver([&](QFileDialog *dialog) {
        QCOMPARE(dialog->windowTitle(), caption);
        QCOMPARE(dialog->parentWidget(), &parent);
        QVERIFY(dialog->isModal());
        QCOMPARE(dialog->nameFilters(), filters);
        QComboBox *combo = fileTypeCombo(dialog);
        QVERIFY(combo);
        QCOMPARE(comboTexts(combo), filters);
        // The service got a null pointer for the selected filter here, and the first filter has to
        // be the one in use.
        QCOMPARE(combo->currentText(), filters.first());
        QCOMPARE(dialog->selectedNameFilter(), filters.first());
    });
    const QString result = service.getOpenFileName(&parent, caption, m_root, filter, nullptr, consoleOptions);
    QVERIFY(driver.sawDialog());
    QVERIFY(result.isEmpty());
}

// given goes in through the argument, shownFirst is what the dialog displays on opening, and
// expected is what the variable holds after the call.
void GuiFileDialogTest::selectedFilter_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<bool>("switchToNext");
    QTest::addColumn<bool>("accept");
    QTest::addColumn<QString>("shownFirst");
    QTest::addColumn<QString>("expected");

    const QString tcl = QStringLiteral("Tcl Files (*.tcl)");
    const QString all = QStringLiteral("All Files (*.*)");
    QTest::newRow("empty, accepted") << QString() << false << true << tcl << tcl;
    QTest::newRow("preselected, accepted") << all << false << true << all << all;
    QTest::newRow("switched by the user") << QString() << true << true << tcl << all;
    // The text matches neither filter, so the dialog opens on its first one, and accepting
    // replaces the unknown text with that filter.
    QTest::newRow("unknown text, accepted") << QStringLiteral("Images (*.png)") << false << true << tcl << tcl;
    QTest::newRow("preselected, cancelled") << all << false << false << all << all;
    // The user moves on to the second filter but cancels, so the caller's variable keeps the
    // first.
    QTest::newRow("switched, cancelled") << tcl << true << false << tcl << tcl;
}

void GuiFileDialogTest::selectedFilter()
{
    // The filter argument preselects a named filter and receives the one in use on accept; a cancel leaves it alone.
    QFETCH(QString, given);
    QFETCH(bool, switchToNext);
    QFETCH(bool, accept);
    QFETCH(QString, shownFirst);
    QFETCH(QString, expected);

    GuiFileDialog service;
    QString selected = given;
    const QString result = run(service, m_root, consoleOptions, &selected, [&](QFileDialog *dialog) {
        QComboBox *combo = fileTypeCombo(dialog);
        QVERIFY(combo);
        QCOMPARE(combo->currentText(), shownFirst);
        if (switchToNext) {
            // Both rows that switch open on the first filter, so one Down leads from entry 0 to
            // entry 1.
            QTest::keyClick(combo, Qt::Key_Down);
            QCOMPARE(dialog->selectedNameFilter(), combo->itemText(1));
        }
        if (accept) {
            typeAndOpen(dialog, QStringLiteral("script.tcl"));
        } else {
            QTest::keyClick(dialog, Qt::Key_Escape);
        }
    });
    if (QTest::currentTestFailed()) {
        return;
    }

    // The result is empty exactly when the dialog was cancelled; selected has to be right in both
    // cases.
    QCOMPARE(result.isEmpty(), !accept);
    QCOMPARE(selected, expected);
}

// An empty earlierStart means there is no earlier dialog. An empty earlierAccepted with a start
// directory means the earlier dialog is cancelled.
void GuiFileDialogTest::startDirectory_data()
{
    QTest::addColumn<QString>("earlierStart");
    QTest::addColumn<QString>("earlierAccepted");
    QTest::addColumn<QString>("dir");
    QTest::addColumn<int>("options");
    QTest::addColumn<QString>("expected");

    const QString none;
    const QString cwd = QStringLiteral("<cwd>");
    const QString root = QStringLiteral("<root>");
    const QString sub = QStringLiteral("<root>/sub dir");
    QTest::newRow("given directory") << none << none << sub << consoleOptions << sub;
    QTest::newRow("given directory over the last one") << root << QStringLiteral("sub dir/inner.tcl") << root << consoleOptions << root;
    // The earlier dialog opened in the root but accepted a file in "sub dir". It is the file's
    // directory that counts, not the one the dialog started in.
    QTest::newRow("last directory") << root << QStringLiteral("sub dir/inner.tcl") << QString() << consoleOptions << sub;
    QTest::newRow("nothing accepted yet") << none << none << QString() << consoleOptions << cwd;
    // Starting in "sub dir" and cancelling there must leave nothing remembered, so the next dialog
    // opens in the working directory.
    QTest::newRow("earlier dialog cancelled") << sub << none << QString() << consoleOptions << cwd;
    QTest::newRow("last directory not asked for") << root << QStringLiteral("sub dir/inner.tcl") << QString() << 0 << cwd;
}

void GuiFileDialogTest::startDirectory()
{
    // The dialog starts in the given directory, else, with StartInLastDirectory, where this service last accepted a file, else in the working directory.
    QFETCH(QString, earlierStart);
    QFETCH(QString, earlierAccepted);
    QFETCH(QString, dir);
    QFETCH(int, options);
    QFETCH(QString, expected);
    // An empty path holds no placeholder and stays empty, which is how a row passes no directory.
    // The working directory is made canonical because startedIn is too.
    const auto resolve = [this](QString path) {
        path.replace(QStringLiteral("<root>"), m_root);
        path.replace(QStringLiteral("<cwd>"), canonical(QDir::currentPath()));
        return path;
    };
    // If the two were the same directory, a row expecting one could pass by landing in the other.
    QVERIFY(canonical(QDir::currentPath()) != m_root);

    // The same object serves both dialogs, because the remembered directory has to pass from the
    // first call to the second.
    GuiFileDialog service;
    if (!earlierStart.isEmpty()) {
        // With nothing to accept the lambda does nothing, and the driver's reject becomes the
        // cancelled dialog the row asks for.
        run(service, resolve(earlierStart), consoleOptions, nullptr, [&](QFileDialog *dialog) {
            if (!earlierAccepted.isEmpty()) {
                typeAndOpen(dialog, earlierAccepted);
            }
        });
        if (QTest::currentTestFailed()) {
            return;
        }
    }

    QString startedIn;
    // The directory is read while the dialog is open; the driver then rejects it, and the returned
    // path does not matter here.
    run(service, resolve(dir), options, nullptr, [&](QFileDialog *dialog) {
        startedIn = canonical(dialog->directory().absolutePath());
    });
    QCOMPARE(startedIn, resolve(expected));
}

void GuiFileDialogTest::saveDialogGivesTheChosenFile_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("save");
    QTest::addColumn<bool>("confirmOverwrite");
    QTest::addColumn<QString>("expected");

    QTest::newRow("new file") << QStringLiteral("output.txt") << true << false << QStringLiteral("output.txt");
    QTest::newRow("new file in a subdirectory") << QStringLiteral("sub dir/out put.txt") << true << false
                                                << QStringLiteral("sub dir/out put.txt");
    QTest::newRow("existing file, overwriting confirmed") << QStringLiteral("notes.txt") << true << true << QStringLiteral("notes.txt");
    // An empty expected value stands for no path at all, so the final check must not put m_root in
    // front of it.
    QTest::newRow("cancelled") << QStringLiteral("output.txt") << false << false << QString();
}

void GuiFileDialogTest::saveDialogGivesTheChosenFile()
{
    // The save dialog returns the absolute path of the file typed, new or confirmed for overwriting, and nothing when cancelled.
    QFETCH(QString, typed);
    QFETCH(bool, save);
    QFETCH(bool, confirmOverwrite);
    QFETCH(QString, expected);

    GuiFileDialog service;
    // Copied out of the dialog and compared after the call, so they are also checked in the
    // cancelled row, where the lambda returns early.
    QString caption;
    bool saveMode = false;
    DialogDriver driver([&](QFileDialog *dialog) {
        caption = dialog->windowTitle();
        saveMode = dialog->acceptMode() == QFileDialog::AcceptSave;
        if (!save) {
            return;
        }
        QLineEdit *edit = fileNameEdit(dialog);
        QVERIFY(edit);
        QTest::keyClicks(edit, typed);
        QPushButton *saveButton = dialogButton(dialog, QDialogButtonBox::Save);
        QVERIFY(saveButton);
        QTRY_VERIFY(saveButton->isEnabled());
        // An existing file is overwritten only once the user says so.
        if (confirmOverwrite) {
            // Clicking Save on an existing file opens a message box whose own event loop holds up
            // the click until it is answered. The answer must therefore be queued beforehand; it
            // then waits for the box to become the modal widget and presses Yes.
            QTimer::singleShot(0, dialog, [] {
                QTRY_VERIFY(qobject_cast<QMessageBox *>(QApplication::activeModalWidget()));
                qobject_cast<QMessageBox *>(QApplication::activeModalWidget())->button(QMessageBox::Yes)->click();
            });
        }
        QTest::mouseClick(saveButton, Qt::LeftButton);
    });
    const QString result = service.getSaveFileName(nullptr, QStringLiteral("Save Output"), m_root,
                                                   QStringLiteral("Text Files (*.txt);;All Files (*.*)"), nullptr, consoleOptions);
    QVERIFY(driver.sawDialog());
    QCOMPARE(caption, QStringLiteral("Save Output"));
    QVERIFY(saveMode);
    QCOMPARE(result, expected.isEmpty() ? QString() : m_root + QLatin1Char('/') + expected);
}

// Creates the application object and runs the slots; the included moc output below belongs to the
// Q_OBJECT class defined in this source file.
QTEST_MAIN(GuiFileDialogTest)

#include "tst_guifiledialog.moc"
