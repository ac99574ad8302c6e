/*
 * Reads one code point per turn, joining surrogate pairs, and writes it as one to four UTF-8
 * bytes. The caller's string is replaced only after the whole input has passed; empty input gives
 * an empty string and true.
 */
#include "platform/portable/utf8_from_utf16.h"

namespace velmora::kest::portable {

bool Utf8FromUtf16(std::u16string_view utf16, std::string& utf8) {
    std::string out;
    out.reserve(utf16.size());
    for (std::size_t at = 0; at < utf16.size(); ++at) {
        char32_t code = utf16[at];
        if (code >= 0xDC00 && code <= 0xDFFF)
            return false;
        if (code >= 0xD800 && code <= 0xDBFF) {
            // The length test comes first, so a high surrogate at the very end is refused without
            // reading past the view.
            if (at + 1 >= utf16.size() || utf16[at + 1] < 0xDC00 || utf16[at + 1] > 0xDFFF)
                return false;
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The increment consumes the
            // second unit, which the loop would otherwise refuse as a lone surrogate.
            code = 0x10000 + ((code - 0xD800) << 10) + (char32_t{utf16[++at]} - 0xDC00);
        }
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    utf8 = std::move(out);
    return true;
}

}  // namespace velmora::kest::portable
