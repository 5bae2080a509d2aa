/*
 * Builds a read-only, two-column table of keys and what they do, with a Close button beneath it.
 * The constructor does all the work: it gathers rows from a fixed list of prompt keys, then from
 * the actions it is given, and fills the table from them. Key names are turned into the platform's
 * notation and descriptions are translated on the way. The table is a snapshot, so a shortcut
 * changed afterwards does not appear in a dialog already built.
 */
#include "console/pane/keyboardshortcutsdialog.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QKeySequence>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <utility>

namespace Zolvan {
namespace Tcl {
namespace Console {

namespace {

// The prompt's keys; the keys are Qt's portable names, shown as the platform writes them.
struct PromptKey {
    // Read as Latin-1 and parsed by QKeySequence, which takes at most four combinations separated
    // by commas.
    const char *keys;
    // Untranslated source text; tr() looks it up when the row is made.
    const char *action;
};

// QT_TRANSLATE_NOOP only marks a string for extraction. Its context has to stay the dialog's full
// class name, because tr() searches there; under another context the text would show untranslated.
// The order here is the order of the table's first rows.
const PromptKey promptKeys[] = {
    {"Return", QT_TRANSLATE_NOOP("Zolvan::Tcl::Console::KeyboardShortcutsDialog", "Run the command; in an unfinished one, add a line")},
    {"Shift+Return", QT_TRANSLATE_NOOP("Zolvan::Tcl::Console::KeyboardShortcutsDialog", "Add a line to the command")},
    {"Up, Down", QT_TRANSLATE_NOOP("Zolvan::Tcl::Console::KeyboardShortcutsDialog",
                                   "Older and newer commands; past the newest, what was being typed")},
    {"Ctrl+R", QT_TRANSLATE_NOOP("Zolvan::Tcl::Console::KeyboardShortcutsDialog", "Search the history backwards")},
    {"Tab", QT_TRANSLATE_NOOP("Zolvan::Tcl::Console::KeyboardShortcutsDialog", "Complete the word")},
    {"Esc", QT_TRANSLATE_NOOP("Zolvan::Tcl::Console::KeyboardShortcutsDialog",
                              "Abandon a command of several lines, a search, or close the find bar")},
    {"Ctrl+A, Ctrl+E", QT_TRANSLATE_NOOP("Zolvan::Tcl::Console::KeyboardShortcutsDialog", "Start, end of the line")},
    {"Alt+B, Alt+F", QT_TRANSLATE_NOOP("Zolvan::Tcl::Console::KeyboardShortcutsDialog", "A word back, forward")},
    {"Alt+D, Alt+Backspace", QT_TRANSLATE_NOOP("Zolvan::Tcl::Console::KeyboardShortcutsDialog", "Delete the word after, before the cursor")},
    {"Ctrl+W", QT_TRANSLATE_NOOP("Zolvan::Tcl::Console::KeyboardShortcutsDialog", "Delete back to the whitespace")},
    {"Ctrl+K, Ctrl+U", QT_TRANSLATE_NOOP("Zolvan::Tcl::Console::KeyboardShortcutsDialog", "Delete to the end, the start of the line")},
    {"Ctrl+Y", QT_TRANSLATE_NOOP("Zolvan::Tcl::Console::KeyboardShortcutsDialog", "Put back what was deleted last")},
    {"Ctrl+T", QT_TRANSLATE_NOOP("Zolvan::Tcl::Console::KeyboardShortcutsDialog", "Swap the characters at the cursor")},
    {"Ctrl+Shift+A", QT_TRANSLATE_NOOP("Zolvan::Tcl::Console::KeyboardShortcutsDialog", "Select the whole command")},
    {"Ctrl+L", QT_TRANSLATE_NOOP("Zolvan::Tcl::Console::KeyboardShortcutsDialog", "Clear the output pane")},
    {"Ctrl+D", QT_TRANSLATE_NOOP("Zolvan::Tcl::Console::KeyboardShortcutsDialog",
                                 "At an empty prompt, end the input of what reads it")},
    {"Ctrl+C", QT_TRANSLATE_NOOP("Zolvan::Tcl::Console::KeyboardShortcutsDialog",
                                 "Stop what runs; with nothing running, copy the pane's selection")},
    {"Ctrl+Break", QT_TRANSLATE_NOOP("Zolvan::Tcl::Console::KeyboardShortcutsDialog", "Stop what runs")},
};

} // namespace

// The actions are read only during construction and no pointer to them is kept, but each must be
// non-null.
KeyboardShortcutsDialog::KeyboardShortcutsDialog(const QList<QAction *> &paneActions, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("keyboardShortcutsDialog"));
    setWindowTitle(tr("Keyboard Shortcuts"));
    QList<std::pair<QString, QString>> rows;
    for (const PromptKey &key : promptKeys) {
        const QString keys = QString::fromLatin1(key.keys);
        // Alternatives pass through as if they were one sequence: "Up, Down" parses as two
        // combinations and comes back as both, still separated by a comma.
        const QString shown = QKeySequence(keys).toString(QKeySequence::NativeText);
        // Qt has no name for some keys (Break): those stand as written.
        rows.append({shown.isEmpty() ? keys : shown, tr(key.action)});
    }
    for (const QAction *action : paneActions) {
        // An action without a shortcut has nothing to show in the keys column, so it gets no row.
        if (!action->shortcuts().isEmpty()) {
            QString text = action->text();
            // In an action's text "&" marks the mnemonic letter, which a table cell would show
            // literally: "&Find" becomes "Find".
            text.remove(QLatin1Char('&'));
            rows.append({QKeySequence::listToString(action->shortcuts(), QKeySequence::NativeText), text});
        }
    }

    auto *table = new QTableWidget(int(rows.size()), 2, this);
    table->setHorizontalHeaderLabels({tr("Keys"), tr("Action")});
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setWordWrap(false);
    for (int row = 0; row < rows.size(); ++row) {
        // The table takes ownership of its items.
        table->setItem(row, 0, new QTableWidgetItem(rows.at(row).first));
        table->setItem(row, 1, new QTableWidgetItem(rows.at(row).second));
    }
    // Measures the cells' contents, so it has to follow the loop that fills them.
    table->resizeColumnsToContents();
    table->horizontalHeader()->setStretchLastSection(true);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // The Close button has the reject role, so clicking it emits rejected() rather than
    // accepted().
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(table);
    layout->addWidget(buttons);
    resize(table->horizontalHeader()->length() + 60, 480);
}

KeyboardShortcutsDialog::~KeyboardShortcutsDialog() = default;

} // namespace Console
} // namespace Tcl
} // namespace Zolvan
