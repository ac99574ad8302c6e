// Evaluation of a sensor-profile filter set such as "((RES==;FRT>=60,1;SUT==))" against the
// values of one media type. A filter set is a parenthesised list of filters; a filter is a
// parenthesised list of conditions joined by ';' that must all hold; the set accepts a type
// when any of its filters does. A condition is a key (RES: width,height; FRT: frame rate
// numerator,denominator; SUT: subtype as a FourCC such as NV12, or RGB32), an operator
// (== != < <= > >=) and a value; an empty value accepts anything. Text that does not follow
// this form accepts nothing.
#pragma once

#include <string_view>

#include "platform/api.h"

namespace velmora::kest::portable {

struct MediaTypeFacts {
    bool hasFrameSize = false;
    UINT32 width = 0;
    UINT32 height = 0;
    bool hasFrameRate = false;
    UINT32 rateNumerator = 0;
    UINT32 rateDenominator = 0;
    bool hasSubtype = false;
    GUID subtype = {};
};

// Reads the facts a filter can test; absent attributes stay marked absent.
MediaTypeFacts ReadMediaTypeFacts(IMFMediaType* type);

bool FilterSetAccepts(std::basic_string_view<WCHAR> filterSet, const MediaTypeFacts& facts);

}  // namespace velmora::kest::portable
