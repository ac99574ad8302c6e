// Wide strings leave the core as UTF-16 and reach POSIX calls as UTF-8 bytes.
#pragma once

#include <string>
#include <string_view>

namespace velmora::kest::portable {

// False for UTF-16 that is not well-formed (a lone or reversed surrogate): such a name has
// no faithful UTF-8 form.
bool Utf8FromUtf16(std::u16string_view utf16, std::string& utf8);

}  // namespace velmora::kest::portable
