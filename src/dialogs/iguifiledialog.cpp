/*
 * Base version of the save call, forwarding to QFileDialog's static function, which returns an
 * empty string on cancel.
 */
#include "dialogs/iguifiledialog.h"

#include <QFileDialog>

namespace Zolvan {
namespace Common {
namespace Widgets {
namespace Dialogs {

QString IGuiFileDialog::getSaveFileName(QWidget *parent,
                                        const QString &caption,
                                        const QString &dir,
                                        const QString &filter,
                                        QString *selectedFilter,
                                        int) const
{
    // The unnamed options argument is not forwarded, so its bits are never read as
    // QFileDialog::Options.
    return QFileDialog::getSaveFileName(parent, caption, dir, filter, selectedFilter);
}

} // namespace Dialogs
} // namespace Widgets
} // namespace Common
} // namespace Zolvan
