// Wide text in the console's narrow encoding, as every line of kest-vcam is printed.
#pragma once

#include <string>

namespace velmora::kest::vcam {

std::string Narrow(const wchar_t* text);

}  // namespace velmora::kest::vcam
