#ifndef ZOLVAN_COMMON_WIDGETS_DIALOGS_GUIFILEDIALOG_H
#define ZOLVAN_COMMON_WIDGETS_DIALOGS_GUIFILEDIALOG_H

#include "zolvantcl/dialogs/iguifiledialog.h"
#include "zolvantcl/zolvantcl_export.h"

#include <memory>

namespace Zolvan {
namespace Common {
namespace Widgets {
namespace Dialogs {

class GuiFileDialogPrivate;

/**
 * IGuiFileDialog on QFileDialog: ordinary dialogs, modal, in which the user
 * picks one existing file to open or a file to save into (overwriting an
 * existing one only once confirmed). A host can pass it to the console as
 * it is.
 *
 * The dialog is the platform's native one where Qt has it (Windows, macOS, a
 * desktop theme on Linux), and Qt's own widget dialog elsewhere or when the
 * application sets Qt::AA_DontUseNativeDialogs. Only the widget dialog can be
 * driven by tests: it is QApplication::activeModalWidget() while
 * getOpenFileName() or getSaveFileName() waits.
 *
 * The returned path is absolute, with '/' separators.
 *
 * @p selectedFilter, when not null: on entry, a non-empty text that names
 * one of the filters preselects it; when the user accepts, it receives the
 * filter in use. A cancelled dialog leaves it as it was. A saved file's
 * path gets no suffix added: it is the name the user typed.
 *
 * @p options is a set of GuiFileDialog::Option bits, not QFileDialog::Options:
 * there 1 is ShowDirsOnly, which would hide the very files the console asks
 * for. Bits without a meaning below are ignored, so no value hides files.
 *
 * The start directory is @p dir when it is not empty; otherwise, with
 * StartInLastDirectory, the directory of the file last accepted through this
 * object, and the current working directory when there is none yet.
 *
 * Use it on the GUI thread only. Qt's dialog saves its own view state (sizes,
 * history) in Qt's settings, as in any Qt application.
 */
class ZOLVANTCL_EXPORT GuiFileDialog : public IGuiFileDialog
{
public:
    /** The bits of the calls' @p options. */
    enum Option {
        StartInLastDirectory = 0x1, ///< With no @p dir, start in the directory of the file last accepted
    };

    /** A service that has accepted no file yet. */
    GuiFileDialog();
    ~GuiFileDialog() override;

    GuiFileDialog(const GuiFileDialog &) = delete;
    GuiFileDialog &operator=(const GuiFileDialog &) = delete;

    QString getOpenFileName(QWidget *parent,
                            const QString &caption,
                            const QString &dir,
                            const QString &filter,
                            QString *selectedFilter,
                            int options) const override;

    QString getSaveFileName(QWidget *parent,
                            const QString &caption,
                            const QString &dir,
                            const QString &filter,
                            QString *selectedFilter,
                            int options) const override;

private:
    std::unique_ptr<GuiFileDialogPrivate> d;
};

} // namespace Dialogs
} // namespace Widgets
} // namespace Common
} // namespace Zolvan

#endif
