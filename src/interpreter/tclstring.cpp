#include "interpreter/tclstring.h"

#include <cstring>

namespace Zolvan {
namespace Tcl {
namespace Interpreter {

namespace {

// Looked up once: Tcl keeps the encoding as long as a reference to it is held.
Tcl_Encoding utf8Encoding()
{
    static const Tcl_Encoding encoding = Tcl_GetEncoding(nullptr, "utf-8");
    return encoding;
}

bool isPlainAscii(const char *bytes, int length)
{
    for (int i = 0; i < length; ++i) {
        if (static_cast<unsigned char>(bytes[i]) >= 0x80) {
            return false;
        }
    }
    return true;
}

} // namespace

QString fromTclString(const char *string, int length)
{
    if (!string) {
        return QString();
    }
    if (length < 0) {
        length = int(std::strlen(string));
    }
    // Tcl's form and UTF-8 differ only outside ASCII.
    if (isPlainAscii(string, length)) {
        return QString::fromLatin1(string, length);
    }
    Tcl_DString external;
    Tcl_UtfToExternalDString(utf8Encoding(), string, length, &external);
    const char *utf8 = Tcl_DStringValue(&external);
    int utf8Length = Tcl_DStringLength(&external);
    // Qt 5 takes byte order marks at the start for a signature and drops them.
    QString text;
    while (utf8Length >= 3 && std::memcmp(utf8, "\xef\xbb\xbf", 3) == 0) {
        text += QChar(0xfeff);
        utf8 += 3;
        utf8Length -= 3;
    }
    text += QString::fromUtf8(utf8, utf8Length);
    Tcl_DStringFree(&external);
    return text;
}

QString fromTclObj(Tcl_Obj *object)
{
    int length = 0;
    const char *string = Tcl_GetStringFromObj(object, &length);
    return fromTclString(string, length);
}

QByteArray toTclString(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    if (isPlainAscii(utf8.constData(), int(utf8.size())) && !utf8.contains('\0')) {
        return utf8;
    }
    Tcl_DString internal;
    Tcl_ExternalToUtfDString(utf8Encoding(), utf8.constData(), int(utf8.size()), &internal);
    const QByteArray string(Tcl_DStringValue(&internal), Tcl_DStringLength(&internal));
    Tcl_DStringFree(&internal);
    return string;
}

Tcl_Obj *newTclObj(const QString &text)
{
    const QByteArray string = toTclString(text);
    return Tcl_NewStringObj(string.constData(), int(string.size()));
}

} // namespace Interpreter
} // namespace Tcl
} // namespace Zolvan
