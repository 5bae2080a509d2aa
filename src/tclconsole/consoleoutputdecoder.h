#ifndef ZOLVAN_TCL_CONSOLE_CONSOLEOUTPUTDECODER_H
#define ZOLVAN_TCL_CONSOLE_CONSOLEOUTPUTDECODER_H

#include <QByteArray>
#include <QString>

#include <tcl.h>

namespace Zolvan {
namespace Tcl {
namespace Console {

/**
 * Turns the bytes that one output channel hands its driver back into the
 * text the script wrote.
 *
 * Each write is decoded with the channel's encoding at that moment, with
 * Tcl's own converters; a character cut in two by the end of a write is
 * completed by the next one. Carriage returns stay as written: the pane
 * takes one for a return to the start of the line.
 */
class ConsoleOutputDecoder
{
public:
    ConsoleOutputDecoder() = default;
    ~ConsoleOutputDecoder();
    ConsoleOutputDecoder(const ConsoleOutputDecoder &) = delete;
    ConsoleOutputDecoder &operator=(const ConsoleOutputDecoder &) = delete;

    /** The text of @p length bytes written to @p channel; nullptr decodes them as UTF-8. */
    QString decode(Tcl_Channel channel, const char *bytes, int length);
    /** The text of @p length bytes in the encoding Tcl knows as @p encodingName. */
    QString decode(const QByteArray &encodingName, const char *bytes, int length);

private:
    // The encoding's name as @p nameLength bytes at @p name, which need not end in a null.
    QString decode(const char *name, int nameLength, const char *bytes, int length);
    void useEncoding(const QByteArray &name, QString &text);
    QString convert(const char *bytes, int length, int flags);

    QByteArray currentEncodingName;
    Tcl_Encoding currentEncoding = nullptr;
    bool utf8 = false;
    Tcl_EncodingState state = nullptr;
    // The first bytes of a character that the next write completes.
    QByteArray pending;
};

} // namespace Console
} // namespace Tcl
} // namespace Zolvan

#endif
