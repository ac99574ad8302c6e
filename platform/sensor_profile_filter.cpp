/*
 * Decides whether one media type fits a textual filter set, reading the text afresh on each call
 * instead of building a parsed form. Control descends one level of parentheses at a time: Unwrap
 * strips a pair, ForEachTopLevel cuts the inside at ',' between filters or at ';' between
 * conditions, and ConditionHolds passes the value to the test for its key. ReadMediaTypeFacts
 * comes first and copies the attributes out of the COM object, so the evaluation works on plain
 * values. The pieces are views into the caller's text, which must stay alive during the call.
 */
#include "platform/sensor_profile_filter.h"

#include <cstdint>
#include <optional>

namespace velmora::kest::portable {
namespace {

using Text = std::basic_string_view<WCHAR>;

enum class Relation { Equal, NotEqual, Less, LessOrEqual, Greater, GreaterOrEqual };

// Strips spaces only: a tab stays in the text and makes a key or number fail to match.
Text Trim(Text text) {
    while (!text.empty() && text.front() == WCHAR(' '))
        text.remove_prefix(1);
    while (!text.empty() && text.back() == WCHAR(' '))
        text.remove_suffix(1);
    return text;
}

// Splits `text` at `separator` where it is not inside parentheses; calls `part` for each
// piece and stops at the first piece it refuses.
template <class Part>
bool ForEachTopLevel(Text text, WCHAR separator, Part part) {
    int depth = 0;
    std::size_t start = 0;
    // Runs one step past the last character, where the end acts as a final separator: "a;b" gives
    // two pieces, and an empty text gives one empty piece.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        const bool end = i == text.size();
        if (!end && text[i] == WCHAR('('))
            ++depth;
        else if (!end && text[i] == WCHAR(')'))
            --depth;
        // Pieces before a stray ')' have already been handed out by now, so callers must check the
        // result as well as what the pieces told them.
        if (depth < 0)
            return false;
        if (end || (depth == 0 && text[i] == separator)) {
            if (!part(Trim(text.substr(start, i - start))))
                return false;
            start = i + 1;
        }
    }
    return depth == 0;
}

// The inside of "( ... )", or nothing when `text` is not one parenthesised group.
std::optional<Text> Unwrap(Text text) {
    text = Trim(text);
    if (text.size() < 2 || text.front() != WCHAR('(') || text.back() != WCHAR(')'))
        return std::nullopt;
    int depth = 0;
    // Refuses "(a),(b)": its depth is back to 0 at index 2, before the end, so the outer
    // characters are not a pair. An unclosed '(' passes, as "((a)" gives "(a", and is left for
    // ForEachTopLevel to refuse.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == WCHAR('('))
            ++depth;
        else if (text[i] == WCHAR(')') && --depth == 0 && i + 1 != text.size())
            return std::nullopt;
    }
    return text.substr(1, text.size() - 2);
}

std::optional<std::uint64_t> Number(Text text) {
    text = Trim(text);
    // Ten digits hold any 32-bit value and cannot overflow the 64-bit sum. Leading zeros count
    // towards the ten.
    if (text.empty() || text.size() > 10)
        return std::nullopt;
    std::uint64_t value = 0;
    for (WCHAR c : text) {
        if (c < WCHAR('0') || c > WCHAR('9'))
            return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - WCHAR('0'));
    }
    // FrameRateHolds relies on this 32-bit limit when it multiplies.
    if (value > 0xFFFFFFFFu)
        return std::nullopt;
    return value;
}

// "a,b" as two numbers.
std::optional<std::pair<std::uint64_t, std::uint64_t>> Pair(Text text) {
    // Splits at the first comma, so in "1,2,3" the second part is "2,3", which Number refuses.
    const std::size_t comma = text.find(WCHAR(','));
    if (comma == Text::npos)
        return std::nullopt;
    auto first = Number(text.substr(0, comma));
    auto second = Number(text.substr(comma + 1));
    if (!first || !second)
        return std::nullopt;
    return std::pair{*first, *second};
}

// -1, 0 or 1 as `a` is below, at or above `b`.
template <class T>
int Order(T a, T b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}

bool Holds(Relation relation, int order) {
    switch (relation) {
        case Relation::Equal:
            return order == 0;
        case Relation::NotEqual:
            return order != 0;
        case Relation::Less:
            return order < 0;
        case Relation::LessOrEqual:
            return order <= 0;
        case Relation::Greater:
            return order > 0;
        case Relation::GreaterOrEqual:
            return order >= 0;
    }
    return false;
}

bool ResolutionHolds(Relation relation, Text value, const MediaTypeFacts& facts) {
    auto size = Pair(value);
    if (!size || !facts.hasFrameSize)
        return false;
    // Sizes differ when either dimension does, while the other relations must hold for both. So
    // 1280x1200 satisfies neither <=1920,1080 nor >=1920,1080.
    if (relation == Relation::NotEqual)
        return facts.width != size->first || facts.height != size->second;
    return Holds(relation, Order<std::uint64_t>(facts.width, size->first)) &&
           Holds(relation, Order<std::uint64_t>(facts.height, size->second));
}

bool FrameRateHolds(Relation relation, Text value, const MediaTypeFacts& facts) {
    auto rate = Pair(value);
    // With a zero denominator one product below would be 0 whatever the numerator, and the
    // comparison would mean nothing.
    if (!rate || rate->second == 0 || !facts.hasFrameRate || facts.rateDenominator == 0)
        return false;
    // Cross-multiplied: both sides fit in 64 bits.
    const std::uint64_t ours = std::uint64_t{facts.rateNumerator} * rate->second;
    const std::uint64_t theirs = rate->first * facts.rateDenominator;
    // For 30000/1001 against ">=30,1" the products are 30000 and 30030, so the order is -1 and the
    // condition fails.
    return Holds(relation, Order(ours, theirs));
}

bool SubtypeHolds(Relation relation, Text value, const MediaTypeFacts& facts) {
    if (relation != Relation::Equal && relation != Relation::NotEqual)
        return false;
    // A type without a subtype fails "!=" too, not just "==".
    if (!facts.hasSubtype)
        return false;
    GUID wanted = MFVideoFormat_NV12;  // the FourCC family's common tail
    // Handled apart because its Data1 is a format number, not four characters.
    if (value == Text(KEST_WIDE("RGB32"))) {
        wanted = MFVideoFormat_RGB32;
    } else {
        if (value.empty() || value.size() > 4)
            return false;
        std::uint32_t fourcc = 0;
        for (std::size_t i = 0; i < value.size(); ++i) {
            if (value[i] < WCHAR(0x21) || value[i] > WCHAR(0x7E))
                return false;
            // The first character goes into the lowest byte: "NV12" becomes 0x3231564E. Case
            // matters, and shorter codes are padded with spaces below, so "Y8" becomes 0x20203859.
            fourcc |= static_cast<std::uint32_t>(value[i]) << (8 * i);
        }
        for (std::size_t i = value.size(); i < 4; ++i)
            fourcc |= std::uint32_t{' '} << (8 * i);
        wanted.Data1 = fourcc;
    }
    const bool same = IsEqualGUID(wanted, facts.subtype);
    return relation == Relation::Equal ? same : !same;
}

bool ConditionHolds(Text condition, const MediaTypeFacts& facts) {
    if (condition.size() < 5)
        return false;
    const Text key = condition.substr(0, 3);
    Text rest = condition.substr(3);
    Relation relation;
    auto starts = [&](const char* op) {
        for (std::size_t i = 0; op[i] != 0; ++i) {
            if (i >= rest.size() || rest[i] != WCHAR(op[i]))
                return false;
        }
        return true;
    };
    // Two-character operators are tried first; otherwise "<=60,1" would match "<" and leave
    // "=60,1", which is no number. The operator must follow the key directly, as "RES ==" matches
    // none.
    std::size_t length = 2;
    if (starts("=="))
        relation = Relation::Equal;
    else if (starts("!="))
        relation = Relation::NotEqual;
    else if (starts("<="))
        relation = Relation::LessOrEqual;
    else if (starts(">="))
        relation = Relation::GreaterOrEqual;
    else if (starts("<"))
        relation = Relation::Less, length = 1;
    else if (starts(">"))
        relation = Relation::Greater, length = 1;
    else
        return false;
    const Text value = Trim(rest.substr(length));

    const bool known = key == Text(KEST_WIDE("RES")) || key == Text(KEST_WIDE("FRT")) ||
                       key == Text(KEST_WIDE("SUT"));
    // Must come before the test for an empty value, or an unknown key such as "XYZ==" would be
    // accepted.
    if (!known)
        return false;
    // Decided without looking at the facts, so it holds even for a type that lacks the attribute.
    if (value.empty())
        return true;
    if (key == Text(KEST_WIDE("RES")))
        return ResolutionHolds(relation, value, facts);
    if (key == Text(KEST_WIDE("FRT")))
        return FrameRateHolds(relation, value, facts);
    return SubtypeHolds(relation, value, facts);
}

bool FilterAccepts(Text filter, const MediaTypeFacts& facts) {
    auto inside = Unwrap(filter);
    if (!inside)
        return false;
    bool all = true;
    const bool wellFormed = ForEachTopLevel(*inside, WCHAR(';'), [&](Text condition) {
        // After the first failure the conditions are no longer evaluated, but the walk goes on to
        // check the parentheses to the end. An empty piece, as in "()" or after a trailing ';',
        // fails as too short.
        all = all && ConditionHolds(condition, facts);
        return true;
    });
    return wellFormed && all;
}

}  // namespace

MediaTypeFacts ReadMediaTypeFacts(IMFMediaType* type) {
    MediaTypeFacts facts;
    UINT64 packed = 0;
    // Media Foundation packs two 32-bit values into one attribute, the first in the high half:
    // 1920x1080 is 0x0000078000000438.
    if (SUCCEEDED(type->GetUINT64(MF_MT_FRAME_SIZE, &packed))) {
        facts.hasFrameSize = true;
        facts.width = static_cast<UINT32>(packed >> 32);
        facts.height = static_cast<UINT32>(packed);
    }
    if (SUCCEEDED(type->GetUINT64(MF_MT_FRAME_RATE, &packed))) {
        facts.hasFrameRate = true;
        facts.rateNumerator = static_cast<UINT32>(packed >> 32);
        facts.rateDenominator = static_cast<UINT32>(packed);
    }
    // On failure the subtype is not to be read; SubtypeHolds checks the flag first.
    facts.hasSubtype = SUCCEEDED(type->GetGUID(MF_MT_SUBTYPE, &facts.subtype));
    return facts;
}

bool FilterSetAccepts(std::basic_string_view<WCHAR> filterSet, const MediaTypeFacts& facts) {
    auto inside = Unwrap(filterSet);
    if (!inside)
        return false;
    bool any = false;
    const bool wellFormed = ForEachTopLevel(*inside, WCHAR(','), [&](Text filter) {
        any = any || FilterAccepts(filter, facts);
        return true;
    });
    // An earlier match does not save a malformed set: in "((RES==),(FRT==)" the first filter
    // accepts, but the parenthesis left open refuses the whole.
    return wellFormed && any;
}

}  // namespace velmora::kest::portable
