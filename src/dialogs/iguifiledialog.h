#ifndef ZOLVAN_COMMON_WIDGETS_DIALOGS_IGUIFILEDIALOG_H
#define ZOLVAN_COMMON_WIDGETS_DIALOGS_IGUIFILEDIALOG_H

#include "zolvantcl/zolvantcl_export.h"

#include <QString>

class QWidget;

namespace Zolvan {
namespace Common {
namespace Widgets {
namespace Dialogs {

/**
 * A file-dialog service that the host application supplies.
 *
 * The Tcl console holds it by const reference and asks it for the Tcl file
 * that Run Script sources and for the file that Save Output writes; the
 * host keeps it alive as long as the console.
 * GuiFileDialog is a ready implementation on QFileDialog.
 */
class ZOLVANTCL_EXPORT IGuiFileDialog
{
public:
    virtual ~IGuiFileDialog() = default;

    /**
     * Asks the user for one existing file and returns its path, or an empty
     * string when the user chose none. Returns only once the user has chosen
     * or cancelled.
     *
     * @p filter is in Qt's filter syntax, entries separated by ";;". The
     * returned path must be one Tcl's `source` can open without conversion;
     * the console quotes it into the command itself.
     *
     * What @p selectedFilter and @p options mean is the implementation's
     * choice; the console passes nullptr and 1.
     */
    virtual QString getOpenFileName(QWidget *parent,
                                    const QString &caption,
                                    const QString &dir,
                                    const QString &filter,
                                    QString *selectedFilter,
                                    int options) const = 0;

    /**
     * Asks the user for a file to write, new or existing, and returns its
     * path, or an empty string when the user chose none. Returns only once
     * the user has chosen or cancelled; overwriting is confirmed there.
     *
     * The arguments are those of getOpenFileName(); the console's Save
     * Output passes nullptr and 1. The default is Qt's save dialog
     * (QFileDialog::getSaveFileName); an implementation need not override it.
     */
    virtual QString getSaveFileName(QWidget *parent,
                                    const QString &caption,
                                    const QString &dir,
                                    const QString &filter,
                                    QString *selectedFilter,
                                    int options) const;
};

} // namespace Dialogs
} // namespace Widgets
} // namespace Common
} // namespace Zolvan

#endif
