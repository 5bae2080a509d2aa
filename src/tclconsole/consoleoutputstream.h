#ifndef ZOLVAN_TCL_CONSOLE_CONSOLEOUTPUTSTREAM_H
#define ZOLVAN_TCL_CONSOLE_CONSOLEOUTPUTSTREAM_H

#include <QByteArray>
#include <QString>

#include <optional>

namespace Zolvan {
namespace Tcl {
namespace Console {

/**
 * Turns the writes of one output channel into the lines the pane shows.
 *
 * The pane ends every echo with a line break of its own. So a write echoes
 * its text less one trailing line feed, and a lone line feed that ends the
 * line the previous write left open (the one `puts` appends) echoes nothing.
 * Writes are decoded as one UTF-8 stream: a character cut in two by the end
 * of a write is completed by the next one. Every byte that does not belong
 * to a valid sequence becomes one U+FFFD, as QString::fromUtf8 has it.
 */
class ConsoleOutputStream
{
public:
    /** The text to echo for @p length bytes written, or nothing. */
    std::optional<QString> write(const char *bytes, int length);

private:
    QString decode(const char *bytes, int length);

    // The first bytes of a character that the next write completes.
    QByteArray m_pending;
    bool m_lineOpen = false;
};

} // namespace Console
} // namespace Tcl
} // namespace Zolvan

#endif
