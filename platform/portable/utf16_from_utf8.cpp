/*
 * Decodes one UTF-8 sequence per turn of the loop, checks it, and appends one or two UTF-16 units.
 * The result is built in a local string and moved out at the end, so a failed call leaves the
 * caller's string as it was.
 */
#include "platform/portable/utf16_from_utf8.h"

#include <cstdint>

namespace velmora::kest::portable {

bool Utf16FromUtf8(std::string_view utf8, std::u16string& utf16) {
    std::u16string out;
    out.reserve(utf8.size());
    for (std::size_t at = 0; at < utf8.size();) {
        const auto lead = static_cast<std::uint8_t>(utf8[at]);
        std::size_t extra = 0;
        char32_t code = 0;
        // Least value that needs this sequence length; C0 80 decodes to 0, below 0x80, and is
        // refused as overlong.
        char32_t smallest = 0;
        if (lead < 0x80) {
            code = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1;
            code = lead & 0x1F;
            smallest = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2;
            code = lead & 0x0F;
            smallest = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3;
            code = lead & 0x07;
            smallest = 0x10000;
        } else {
            return false;
        }
        // The loop keeps at below the size, so this subtraction cannot wrap.
        if (utf8.size() - at - 1 < extra)
            return false;
        for (std::size_t i = 1; i <= extra; ++i) {
            const auto next = static_cast<std::uint8_t>(utf8[at + i]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3F);
        }
        if (code < smallest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        if (code >= 0x10000) {
            // U+1F600 leaves 0xF600 here: the top ten bits give D83D, the low ten DE00.
            code -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(code));
        }
        at += extra + 1;
    }
    utf16 = std::move(out);
    return true;
}

}  // namespace velmora::kest::portable
