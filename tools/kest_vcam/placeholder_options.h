// The arguments of kest-vcam placeholder [--camera N] IMAGE | --default.
#pragma once

#include <cstdint>
#include <string>

namespace velmora::kest::vcam {

struct PlaceholderOptions {
    std::uint32_t camera = 1;
    bool useDrawn = false;  // --default
    std::wstring image;
};

// The arguments after "placeholder". False, with `error` naming what is wrong, unless they
// give exactly one of IMAGE and --default.
bool ParsePlaceholderOptions(int argc, const wchar_t* const* argv, PlaceholderOptions& options,
                             std::string& error);

}  // namespace velmora::kest::vcam
