/*
 * Turns key paths and value names into file names for single directory levels. A path is cut at
 * its backslashes, and each piece takes the same route as a value name: every UTF-16 unit is
 * folded to upper case first and only then kept or escaped, so spellings that differ in case meet
 * in one file name. Failures come back as Win32 error codes.
 */
#include "platform/portable/registry_names.h"

#include <limits.h>
#include <locale.h>
#include <wctype.h>

#include <string_view>

namespace velmora::kest::portable {
namespace {

constexpr std::size_t kFileNameLimit = NAME_MAX;

// Windows folds names with its own upper-case table; the C library's UTF-8 table is the
// closest at hand. Without it only ASCII letters fold.
char16_t UpperCase(char16_t unit) {
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    if (unit >= u'a' && unit <= u'z')
        return static_cast<char16_t>(unit - u'a' + u'A');
    // Half of a surrogate pair is no character that could be folded alone, so a pair passes
    // through unchanged and ends as two escapes.
    if (unit < 0x80 || (unit >= 0xD800 && unit <= 0xDFFF) || utf8 == locale_t{})
        return unit;
    const wint_t upper = towupper_l(static_cast<wint_t>(unit), utf8);
    // A result beyond 16 bits would be cut by the cast, so such a unit stays unfolded.
    return upper <= 0xFFFF ? static_cast<char16_t>(upper) : unit;
}

bool KeptAsIs(char16_t unit) {
    return (unit >= u'A' && unit <= u'Z') || (unit >= u'0' && unit <= u'9') || unit == u'-' ||
           unit == u'_' || unit == u'{' || unit == u'}';
}

// A kept unit takes one byte and an escaped one five: "a.b" becomes "A%002EB". `fileName` is
// assigned only on success.
DWORD SafeFileName(std::u16string_view name, std::string& fileName) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char16_t original : name) {
        const char16_t unit = UpperCase(original);
        if (KeptAsIs(unit)) {
            out.push_back(static_cast<char>(unit));
        } else {
            out.push_back('%');
            for (int shift = 12; shift >= 0; shift -= 4)
                out.push_back(kHex[(unit >> shift) & 0xF]);
        }
        if (out.size() > kFileNameLimit)
            return ERROR_FILENAME_EXCED_RANGE;
    }
    fileName = std::move(out);
    return ERROR_SUCCESS;
}

}  // namespace

DWORD KeyPathFileNames(LPCWSTR path, std::vector<std::string>& names) {
    names.clear();
    if (path == nullptr || path[0] == u'\0')
        return ERROR_SUCCESS;
    std::u16string_view rest(path);
    for (;;) {
        const std::size_t separator = rest.find(u'\\');
        const std::u16string_view name = rest.substr(0, separator);
        // A leading, doubled or trailing backslash ends up here as an empty piece. `names` may
        // then already hold the pieces before it.
        if (name.empty())
            return ERROR_INVALID_PARAMETER;
        std::string fileName;
        if (DWORD error = SafeFileName(name, fileName); error != ERROR_SUCCESS)
            return error;
        names.push_back(std::move(fileName));
        if (separator == std::u16string_view::npos)
            return ERROR_SUCCESS;
        rest.remove_prefix(separator + 1);
    }
}

DWORD ValueFileName(LPCWSTR name, std::string& fileName) {
    if (name == nullptr || name[0] == u'\0') {
        // Cannot clash with a value that is really called "default", which folds to "DEFAULT".
        fileName = "default";
        return ERROR_SUCCESS;
    }
    return SafeFileName(name, fileName);
}

}  // namespace velmora::kest::portable
