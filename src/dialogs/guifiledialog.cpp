/*
 * Asks the user for one file path through a modal QFileDialog. The open and save calls each build
 * a dialog on the stack with its start directory already resolved, set its modes, and pass it to
 * one shared routine that executes it and reads the result. That routine also records the accepted
 * file's directory, which a later call may start in.
 */
#include "dialogs/guifiledialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace Zolvan {
namespace Common {
namespace Widgets {
namespace Dialogs {

class GuiFileDialogPrivate
{
public:
    QString startDirectory(const QString &dir, int options) const;
    QString run(QFileDialog &dialog, QString *selectedFilter);

    // Changed only when a dialog is accepted. The const calls can still update it, since constness
    // does not reach through the unique_ptr.
    QString lastDirectory;
};

QString GuiFileDialogPrivate::startDirectory(const QString &dir, int options) const
{
    if (!dir.isEmpty()) {
        return dir;
    }
    // Other bits are masked out: options 3 still selects the last directory, while 2 falls through
    // to the current one.
    if ((options & GuiFileDialog::StartInLastDirectory) && !lastDirectory.isEmpty()) {
        return lastDirectory;
    }
    // Named explicitly: left empty, QFileDialog would start in the directory
    // any dialog of the process, or of an earlier run, visited last.
    return QDir::currentPath();
}

GuiFileDialog::GuiFileDialog()
    : d(std::make_unique<GuiFileDialogPrivate>())
{
}

// Defaulted here because unique_ptr needs the complete private class to delete it.
GuiFileDialog::~GuiFileDialog() = default;

QString GuiFileDialogPrivate::run(QFileDialog &dialog, QString *selectedFilter)
{
    if (selectedFilter && !selectedFilter->isEmpty()) {
        dialog.selectNameFilter(*selectedFilter);
    }

    if (dialog.exec() != QDialog::Accepted) {
        return QString();
    }
    const QString path = dialog.selectedFiles().value(0);
    if (path.isEmpty()) {
        return QString();
    }
    // Written only after both early returns, so cancelling leaves the caller's text alone.
    if (selectedFilter) {
        *selectedFilter = dialog.selectedNameFilter();
    }
    // Accepting /a/b/c.tcl stores /a/b and returns /a/b/c.tcl.
    const QFileInfo file(path);
    lastDirectory = file.absolutePath();
    return QDir::fromNativeSeparators(file.absoluteFilePath());
}

QString GuiFileDialog::getOpenFileName(QWidget *parent,
                                       const QString &caption,
                                       const QString &dir,
                                       const QString &filter,
                                       QString *selectedFilter,
                                       int options) const
{
    QFileDialog dialog(parent, caption, d->startDirectory(dir, options), filter);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    return d->run(dialog, selectedFilter);
}

QString GuiFileDialog::getSaveFileName(QWidget *parent,
                                       const QString &caption,
                                       const QString &dir,
                                       const QString &filter,
                                       QString *selectedFilter,
                                       int options) const
{
    QFileDialog dialog(parent, caption, d->startDirectory(dir, options), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Lets the user name a file that does not exist yet.
    dialog.setFileMode(QFileDialog::AnyFile);
    return d->run(dialog, selectedFilter);
}

} // namespace Dialogs
} // namespace Widgets
} // namespace Common
} // namespace Zolvan
