#include "consoleoutputdecoder.h"

#include "interpreter/tclstring.h"

#include <cstring>

namespace Zolvan {
namespace Tcl {
namespace Console {

namespace {

bool isAscii(const char *bytes, int length)
{
    for (int i = 0; i < length; ++i) {
        if (static_cast<unsigned char>(bytes[i]) >= 0x80) {
            return false;
        }
    }
    return true;
}

// How many bytes at the end begin a UTF-8 character that they do not
// finish. Tcl's converter waits for the rest of a cut character of up to
// three bytes but takes the start of a four-byte one for characters.
int cutUtf8Tail(const char *bytes, int length)
{
    for (int back = 1; back <= 3 && back <= length; ++back) {
        const auto byte = static_cast<unsigned char>(bytes[length - back]);
        if ((byte & 0xc0) == 0x80) {
            continue;
        }
        const int needed = byte >= 0xf8 ? 1 : byte >= 0xf0 ? 4 : byte >= 0xe0 ? 3 : byte >= 0xc0 ? 2 : 1;
        return needed > back ? back : 0;
    }
    return 0;
}

} // namespace

ConsoleOutputDecoder::~ConsoleOutputDecoder()
{
    if (currentEncoding) {
        Tcl_FreeEncoding(currentEncoding);
    }
}

QString ConsoleOutputDecoder::decode(Tcl_Channel channel, const char *bytes, int length)
{
    if (!channel) {
        return decode(QByteArrayLiteral("utf-8"), bytes, length);
    }
    // The name is compared where Tcl put it: nearly every write finds the
    // encoding unchanged, and a copy of the name cost as much as decoding a line.
    Tcl_DString value;
    Tcl_DStringInit(&value);
    Tcl_GetChannelOption(nullptr, channel, "-encoding", &value);
    QString text = decode(Tcl_DStringValue(&value), Tcl_DStringLength(&value), bytes, length);
    Tcl_DStringFree(&value);
    return text;
}

QString ConsoleOutputDecoder::decode(const QByteArray &name, const char *bytes, int length)
{
    return decode(name.constData(), int(name.size()), bytes, length);
}

QString ConsoleOutputDecoder::decode(const char *name, int nameLength, const char *bytes, int length)
{
    QString text;
    if (!currentEncoding || nameLength != currentEncodingName.size()
        || std::memcmp(name, currentEncodingName.constData(), std::size_t(nameLength)) != 0) {
        useEncoding(QByteArray(name, nameLength), text);
    }
    if (!pending.isEmpty()) {
        // Only a write that completes a cut character needs joining to what came before.
        pending.append(bytes, length);
        const QByteArray joined = pending;
        pending.clear();
        text += convert(joined.constData(), int(joined.size()), 0);
    } else {
        text += convert(bytes, length, 0);
    }
    return text;
}

// Characters cut by the switch are shown as the old encoding makes them out.
void ConsoleOutputDecoder::useEncoding(const QByteArray &name, QString &text)
{
    if (currentEncoding) {
        if (!pending.isEmpty()) {
            const QByteArray rest = pending;
            pending.clear();
            text += convert(rest.constData(), int(rest.size()), TCL_ENCODING_END);
        }
        Tcl_FreeEncoding(currentEncoding);
    }
    // A channel without an encoding ("binary") writes the low byte of each character.
    currentEncoding = Tcl_GetEncoding(nullptr, name == "binary" ? "iso8859-1" : name.constData());
    if (!currentEncoding) {
        currentEncoding = Tcl_GetEncoding(nullptr, "utf-8");
    }
    currentEncodingName = name;
    utf8 = currentEncodingName == "utf-8";
    state = nullptr;
}

QString ConsoleOutputDecoder::convert(const char *bytes, int length, int flags)
{
    // ASCII is what Tcl's UTF-8 converter would make of it, character for byte.
    if (utf8 && isAscii(bytes, length)) {
        return QString::fromLatin1(bytes, length);
    }
    // Without TCL_ENCODING_START: Tcl would take a byte order mark that
    // begins the stream for a signature and drop it, yet the script wrote it.
    QByteArray cut;
    if (utf8 && !(flags & TCL_ENCODING_END)) {
        const int tail = cutUtf8Tail(bytes, length);
        cut = QByteArray(bytes + length - tail, tail);
        length -= tail;
        // The rest is whole: without the end flag Tcl would keep back the
        // bytes of an invalid sequence near the end, and the line feed after them.
        flags |= TCL_ENCODING_END;
    }
    QByteArray decoded;
    char chunk[4096];
    while (length > 0) {
        int read = 0;
        int wrote = 0;
        const int result = Tcl_ExternalToUtf(nullptr, currentEncoding, bytes, length, flags, &state, chunk, int(sizeof chunk), &read,
                                             &wrote, nullptr);
        decoded.append(chunk, wrote);
        bytes += read;
        length -= read;
        if (result != TCL_CONVERT_NOSPACE) {
            pending = QByteArray(bytes, length);
            break;
        }
    }
    pending += cut;
    return Interpreter::fromTclString(decoded.constData(), int(decoded.size()));
}

} // namespace Console
} // namespace Tcl
} // namespace Zolvan
