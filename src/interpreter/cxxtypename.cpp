/*
 * Turns a std::type_info into a readable name, by demangling or by stripping keywords, then
 * removes the inline namespaces.
 */
#include "interpreter/cxxtypename.h"

#if defined(__GNUG__)
#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#endif

namespace Zolvan {
namespace Tcl {
namespace Interpreter {

namespace {

void eraseAll(std::string &text, const std::string &part)
{
    // The search resumes where the part was erased, since the text behind it has moved up to
    // there.
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at)) {
        text.erase(at, part.size());
    }
}

#if !defined(__GNUG__)
void replaceAll(std::string &text, const std::string &part, const std::string &replacement)
{
    // Resuming past the replacement keeps text just inserted from being matched again.
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + replacement.size())) {
        text.replace(at, part.size(), replacement);
    }
}
#endif

} // namespace

std::string cxxTypeName(const std::type_info &type)
{
#if defined(__GNUG__)
    int status = 0;
    // __cxa_demangle() allocates with malloc, hence std::free; if it fails, the mangled name is
    // used.
    const std::unique_ptr<char, void (*)(void *)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
    std::string name = status == 0 && demangled ? demangled.get() : type.name();
#else
    // MSVC's names are readable already: "class std::runtime_error".
    std::string name = type.name();
    for (const char *keyword : {"class ", "struct ", "union ", "enum "}) {
        eraseAll(name, keyword);
    }
    replaceAll(name, "`anonymous namespace'", "(anonymous namespace)");
#endif
    // libstdc++'s and libc++'s inline namespaces.
    eraseAll(name, "::__cxx11");
    // The leading colons go too, leaving one separator: std::__1::mutex becomes std::mutex.
    eraseAll(name, "::__1");
    return name;
}

} // namespace Interpreter
} // namespace Tcl
} // namespace Zolvan
