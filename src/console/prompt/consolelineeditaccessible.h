#ifndef ZOLVAN_TCL_CONSOLE_CONSOLELINEEDITACCESSIBLE_H
#define ZOLVAN_TCL_CONSOLE_CONSOLELINEEDITACCESSIBLE_H

#include <QAccessibleWidget>

namespace Zolvan {
namespace Tcl {
namespace Console {

class ConsoleLineEdit;

// What assistive technology reads of the prompt's line edit: the whole
// command, with offsets counted in it, where Qt's own interface would give
// only the window of a long command that the line edit holds.
class ConsoleLineEditAccessible : public QAccessibleWidget,
                                  public QAccessibleTextInterface,
                                  public QAccessibleEditableTextInterface
{
public:
    explicit ConsoleLineEditAccessible(ConsoleLineEdit *lineEdit);
    ~ConsoleLineEditAccessible() override;

    // For QAccessible::installFactory.
    static QAccessibleInterface *create(const QString &className, QObject *object);

    void *interface_cast(QAccessible::InterfaceType type) override;
    QString text(QAccessible::Text type) const override;
    QAccessible::State state() const override;

    void selection(int selectionIndex, int *startOffset, int *endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint &point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int *startOffset, int *endOffset) const override;

    void deleteText(int startOffset, int endOffset) override;
    void insertText(int offset, const QString &text) override;
    void replaceText(int startOffset, int endOffset, const QString &text) override;

private:
    ConsoleLineEdit *lineEdit() const;
};

} // namespace Console
} // namespace Tcl
} // namespace Zolvan

#endif
