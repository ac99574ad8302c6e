// File names reach the layer as UTF-8 bytes and leave it as UTF-16.
#pragma once

#include <string>
#include <string_view>

namespace velmora::kest::portable {

// False for bytes that are not well-formed UTF-8 (overlong forms, surrogates, values
// above U+10FFFF, cut sequences): such a name has no faithful UTF-16 form.
bool Utf16FromUtf8(std::string_view utf8, std::u16string& utf16);

}  // namespace velmora::kest::portable
