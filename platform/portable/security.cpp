// SDDL conversion into a self-relative security descriptor in the Windows binary layout, so
// that a descriptor made here reads the same as one made by Windows.
#include "platform/portable/security.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/portable/fault_injection.h"

namespace velmora::kest::portable {
namespace {

// Bits of the descriptor's 16-bit control field. ParseAcl collects the inheritance and protection
// bits, ParseDescriptor adds the "present" bits, and the self-relative bit is set from the start.
constexpr std::uint16_t kSelfRelative = 0x8000;
constexpr std::uint16_t kDaclPresent = 0x0004;
constexpr std::uint16_t kSaclPresent = 0x0010;
constexpr std::uint16_t kDaclAutoInheritRequired = 0x0100;
constexpr std::uint16_t kSaclAutoInheritRequired = 0x0200;
constexpr std::uint16_t kDaclAutoInherited = 0x0400;
constexpr std::uint16_t kSaclAutoInherited = 0x0800;
constexpr std::uint16_t kDaclProtected = 0x1000;
constexpr std::uint16_t kSaclProtected = 0x2000;

// Four bytes of revision, padding and control, then four 32-bit offsets: 4 + 4 * 4 = 20.
constexpr std::size_t kDescriptorHeaderBytes = 20;
constexpr std::size_t kAclHeaderBytes = 8;
constexpr std::size_t kAceFixedBytes = 8;  // header and access mask
constexpr std::uint8_t kAclRevision = 2;
// Bounds a SID at 8 + 4 * 15 = 68 bytes, and so an ACE at 76.
constexpr std::size_t kMaxSubAuthorities = 15;

using Bytes = std::vector<std::uint8_t>;
using Text = std::u16string_view;

struct Token {
    Text text;
    std::uint32_t value;
};

constexpr Token kAceTypes[] = {
    {u"A", 0x00},   // ACCESS_ALLOWED_ACE_TYPE
    {u"D", 0x01},   // ACCESS_DENIED_ACE_TYPE
    {u"AU", 0x02},  // SYSTEM_AUDIT_ACE_TYPE
};

// Every value fits the single flags byte of an ACE header, to which ParseAce narrows the combined
// flags.
constexpr Token kAceFlags[] = {
    {u"OI", 0x01}, {u"CI", 0x02}, {u"NP", 0x04}, {u"IO", 0x08},
    {u"ID", 0x10}, {u"SA", 0x40}, {u"FA", 0x80},
};

// The tables share spellings: "FA" is a flag in kAceFlags but a right here, and "WD" is a right
// here but an account in kSidAliases. Each ACE field must therefore be read with its own table.
constexpr Token kRights[] = {
    {u"GA", 0x10000000}, {u"GR", 0x80000000}, {u"GW", 0x40000000}, {u"GX", 0x20000000},
    {u"SD", 0x00010000}, {u"RC", 0x00020000}, {u"WD", 0x00040000}, {u"WO", 0x00080000},
    {u"FA", 0x001F01FF}, {u"FR", 0x00120089}, {u"FW", 0x00120116}, {u"FX", 0x001200A0},
    {u"KA", 0x000F003F}, {u"KR", 0x00020019}, {u"KW", 0x00020006}, {u"KX", 0x00020019},
};

// `subAuthorityCount` tells how many array slots belong to the SID. An unused second slot is zero,
// which is also a valid sub-authority, so the count cannot be derived from the array.
struct SidAlias {
    Text alias;
    std::uint8_t authority;
    std::uint32_t subAuthorities[2];
    std::uint8_t subAuthorityCount;
};

constexpr SidAlias kSidAliases[] = {
    {u"WD", 1, {0}, 1},       {u"CO", 3, {0}, 1},       {u"NU", 5, {2}, 1},
    {u"IU", 5, {4}, 1},       {u"SU", 5, {6}, 1},       {u"AN", 5, {7}, 1},
    {u"AU", 5, {11}, 1},      {u"RC", 5, {12}, 1},      {u"SY", 5, {18}, 1},
    {u"LS", 5, {19}, 1},      {u"NS", 5, {20}, 1},      {u"BA", 5, {32, 544}, 2},
    {u"BU", 5, {32, 545}, 2}, {u"BG", 5, {32, 546}, 2}, {u"AC", 15, {2, 1}, 2},
};

// Stores the low byte first, whatever the host's byte order. It overwrites in place, so the buffer
// must already reach beyond `at + 1`.
void PutU16(Bytes& out, std::size_t at, std::uint16_t value) {
    out[at] = static_cast<std::uint8_t>(value);
    out[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

void PutU32(Bytes& out, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Longest token first, so that "AU" as an ACE type wins over "A".
std::optional<std::uint32_t> TakeToken(Text& text, const Token* begin, const Token* end) {
    const Token* best = nullptr;
    for (const Token* t = begin; t != end; ++t) {
        // substr stops at the end of the text, so a token longer than what is left simply compares
        // unequal.
        if (text.substr(0, t->text.size()) == t->text &&
            (best == nullptr || t->text.size() > best->text.size()))
            best = t;
    }
    if (best == nullptr)
        return std::nullopt;
    // Text is consumed only on a match, so repeated calls walk through a run of tokens: "GRGW"
    // yields GR and leaves "GW".
    text.remove_prefix(best->text.size());
    return best->value;
}

template <std::size_t N>
std::optional<std::uint32_t> TakeToken(Text& text, const Token (&table)[N]) {
    return TakeToken(text, table, table + N);
}

// Accepts digits only, with no sign, space or prefix. The limit is tested after every digit, so
// the value stays at or below `max` before the next multiplication; with the limits used here, at
// most 48 bits wide, 64 bits cannot overflow.
std::optional<std::uint64_t> ParseNumber(Text text, unsigned base, std::uint64_t max) {
    if (text.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (char16_t c : text) {
        unsigned digit;
        if (c >= u'0' && c <= u'9')
            digit = static_cast<unsigned>(c - u'0');
        else if (base == 16 && c >= u'a' && c <= u'f')
            digit = static_cast<unsigned>(c - u'a' + 10);
        else if (base == 16 && c >= u'A' && c <= u'F')
            digit = static_cast<unsigned>(c - u'A' + 10);
        else
            return std::nullopt;
        if (digit >= base)
            return std::nullopt;
        value = value * base + digit;
        if (value > max)
            return std::nullopt;
    }
    return value;
}

// A SID in its binary form: revision, count, 48-bit big-endian authority, sub-authorities.
Bytes EncodeSid(std::uint64_t authority, const std::vector<std::uint32_t>& subAuthorities) {
    // The authority is big-endian but the sub-authorities are little-endian. "BA", which is
    // S-1-5-32-544, takes 8 + 4 * 2 = 16 bytes: 01 02, 00 00 00 00 00 05, 20 00 00 00, 20 02 00
    // 00.
    Bytes sid(8 + 4 * subAuthorities.size());
    sid[0] = 1;
    sid[1] = static_cast<std::uint8_t>(subAuthorities.size());
    for (int i = 0; i < 6; ++i)
        sid[2 + static_cast<std::size_t>(i)] =
            static_cast<std::uint8_t>(authority >> (8 * (5 - i)));
    for (std::size_t i = 0; i < subAuthorities.size(); ++i)
        PutU32(sid, 8 + 4 * i, subAuthorities[i]);
    return sid;
}

// "SY", "BA", ... or the literal form "S-1-<authority>-<sub>-<sub>...".
std::optional<Bytes> ParseSid(Text text) {
    // The whole text has to equal an alias, in upper case; "sy" falls through to the literal form
    // and is refused there.
    for (const SidAlias& alias : kSidAliases) {
        if (text == alias.alias)
            return EncodeSid(alias.authority, std::vector<std::uint32_t>(
                                                  alias.subAuthorities,
                                                  alias.subAuthorities + alias.subAuthorityCount));
    }
    if (text.substr(0, 4) != u"S-1-")
        return std::nullopt;
    text.remove_prefix(4);
    std::vector<Text> parts;
    // "5-32-544" splits into "5", "32" and "544". A doubled or trailing dash leaves an empty part,
    // which ParseNumber refuses.
    for (std::size_t dash; (dash = text.find(u'-')) != Text::npos;) {
        parts.push_back(text.substr(0, dash));
        text.remove_prefix(dash + 1);
    }
    parts.push_back(text);
    // The first part is the authority, so at least one sub-authority is required: "S-1-5" alone is
    // refused.
    if (parts.size() < 2 || parts.size() - 1 > kMaxSubAuthorities)
        return std::nullopt;
    auto authority = ParseNumber(parts[0], 10, 0xFFFFFFFFFFFFull);
    if (!authority)
        return std::nullopt;
    std::vector<std::uint32_t> subAuthorities;
    for (std::size_t i = 1; i < parts.size(); ++i) {
        auto sub = ParseNumber(parts[i], 10, 0xFFFFFFFFull);
        if (!sub)
            return std::nullopt;
        subAuthorities.push_back(static_cast<std::uint32_t>(*sub));
    }
    return EncodeSid(*authority, subAuthorities);
}

// Takes either one hexadecimal mask or a run of tokens joined with OR: "GRGX" gives 0x80000000 |
// 0x20000000 = 0xA0000000. An empty field is refused, and so is a bare "0x".
std::optional<std::uint32_t> ParseRights(Text text) {
    if (text.substr(0, 2) == u"0x" || text.substr(0, 2) == u"0X") {
        auto value = ParseNumber(text.substr(2), 16, 0xFFFFFFFFull);
        return value ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(*value))
                     : std::nullopt;
    }
    if (text.empty())
        return std::nullopt;
    std::uint32_t mask = 0;
    while (!text.empty()) {
        auto right = TakeToken(text, kRights);
        if (!right)
            return std::nullopt;
        mask |= *right;
    }
    return mask;
}

// Unlike the rights, an empty field is valid here and means no flags. "OICI" gives 0x01 | 0x02 =
// 0x03.
std::optional<std::uint32_t> ParseAceFlags(Text text) {
    std::uint32_t flags = 0;
    while (!text.empty()) {
        auto flag = TakeToken(text, kAceFlags);
        if (!flag)
            return std::nullopt;
        flags |= *flag;
    }
    return flags;
}

// "type;flags;rights;object guid;inherited object guid;account" without the parentheses.
// Object ACEs are not supported, so both guid fields must be empty.
std::optional<Bytes> ParseAce(Text text, bool audit) {
    // "A;;GA;;;BA" splits into "A", "", "GA", "", "" and "BA". A surplus semicolon stays in the
    // last field, where ParseSid refuses it.
    Text fields[6];
    for (int i = 0; i < 5; ++i) {
        std::size_t semicolon = text.find(u';');
        if (semicolon == Text::npos)
            return std::nullopt;
        fields[i] = text.substr(0, semicolon);
        text.remove_prefix(semicolon + 1);
    }
    fields[5] = text;

    Text typeText = fields[0];
    auto type = TakeToken(typeText, kAceTypes);
    // The type must use up its whole field, so "AX" fails. Audit entries belong only in the SACL
    // and the allow and deny entries only in the DACL.
    if (!type || !typeText.empty() || (*type == 0x02) != audit)
        return std::nullopt;
    auto flags = ParseAceFlags(fields[1]);
    auto mask = ParseRights(fields[2]);
    auto sid = ParseSid(fields[5]);
    if (!flags || !mask || !sid || !fields[3].empty() || !fields[4].empty())
        return std::nullopt;

    // The size field counts the whole ACE, header included: for "A;;GA;;;BA" it is 8 + 16 = 24. As
    // SIDs have 8 + 4n bytes, each ACE is a multiple of four long and the next one stays aligned.
    Bytes ace(kAceFixedBytes + sid->size());
    ace[0] = static_cast<std::uint8_t>(*type);
    ace[1] = static_cast<std::uint8_t>(*flags);
    PutU16(ace, 2, static_cast<std::uint16_t>(ace.size()));
    PutU32(ace, 4, *mask);
    std::memcpy(ace.data() + kAceFixedBytes, sid->data(), sid->size());
    return ace;
}

// `control` holds the bits from the list's leading flags. They belong in the descriptor's header,
// not in the ACL, so they travel beside it.
struct AclResult {
    Bytes acl;
    std::uint16_t control;
};

// "<flags>(ace)(ace)..." up to the next component; `text` is advanced past it.
std::optional<AclResult> ParseAcl(Text& text, bool audit) {
    std::uint16_t control = 0;
    // The flags may come in any order and may repeat, since they are only joined with OR.
    for (;;) {
        if (text.substr(0, 1) == u"P") {
            control |= audit ? kSaclProtected : kDaclProtected;
            text.remove_prefix(1);
        } else if (text.substr(0, 2) == u"AI") {
            control |= audit ? kSaclAutoInherited : kDaclAutoInherited;
            text.remove_prefix(2);
        } else if (text.substr(0, 2) == u"AR") {
            control |= audit ? kSaclAutoInheritRequired : kDaclAutoInheritRequired;
            text.remove_prefix(2);
        } else {
            break;
        }
    }
    // The header stays zero until the entries are appended, because its size and count are known
    // only then.
    Bytes acl(kAclHeaderBytes);
    std::uint16_t count = 0;
    while (text.substr(0, 1) == u"(") {
        std::size_t close = text.find(u')');
        if (close == Text::npos)
            return std::nullopt;
        auto ace = ParseAce(text.substr(1, close - 1), audit);
        // The ACL's size field has 16 bits. The smallest ACE takes 20 bytes, so this limit also
        // keeps `count` well inside its own 16 bits.
        if (!ace || acl.size() + ace->size() > 0xFFFF)
            return std::nullopt;
        acl.insert(acl.end(), ace->begin(), ace->end());
        ++count;
        text.remove_prefix(close + 1);
    }
    acl[0] = kAclRevision;
    PutU16(acl, 2, static_cast<std::uint16_t>(acl.size()));
    PutU16(acl, 4, count);
    // A list without entries still yields an 8-byte ACL. This matters for a DACL: an empty one
    // grants nobody access, while an absent one grants everyone full access.
    return AclResult{std::move(acl), control};
}

// An unset part is a component the text did not name; Serialize leaves its offset at zero.
struct Components {
    std::optional<Bytes> owner, group, dacl, sacl;
    std::uint16_t control = kSelfRelative;
};

// Malformed access lists report ERROR_INVALID_ACL and everything else
// ERROR_INVALID_PARAMETER, as Windows does.
std::optional<Components> ParseDescriptor(Text text, DWORD& error) {
    Components result;
    error = ERROR_INVALID_PARAMETER;
    // Every round must begin at a letter and a colon. ParseAcl stops at whatever it does not know,
    // so stray text after a list fails here as an invalid parameter, not as an invalid ACL. Empty
    // text passes and gives a descriptor without components.
    while (!text.empty()) {
        if (text.size() < 2 || text[1] != u':')
            return std::nullopt;
        char16_t kind = text[0];
        text.remove_prefix(2);
        if (kind == u'O' || kind == u'G') {
            std::optional<Bytes>& slot = kind == u'O' ? result.owner : result.group;
            std::size_t end = 0;
            // An account has no terminator, so it ends where a component letter followed by a
            // colon begins. In "O:BAG:SY" the scan stops at the G and leaves "BA". The colon is
            // needed for the test, since accounts such as "SY" contain component letters
            // themselves.
            while (end < text.size() && !(end + 1 < text.size() && text[end + 1] == u':' &&
                                          Text(u"OGDS").find(text[end]) != Text::npos))
                ++end;
            if (slot)
                return std::nullopt;
            slot = ParseSid(text.substr(0, end));
            if (!slot)
                return std::nullopt;
            text.remove_prefix(end);
        } else if (kind == u'D' || kind == u'S') {
            bool audit = kind == u'S';
            std::optional<Bytes>& slot = audit ? result.sacl : result.dacl;
            // A component may appear only once; a second one is refused rather than replacing the
            // first.
            if (slot)
                return std::nullopt;
            auto acl = ParseAcl(text, audit);
            if (!acl) {
                error = ERROR_INVALID_ACL;
                return std::nullopt;
            }
            slot = std::move(acl->acl);
            result.control |= acl->control | (audit ? kSaclPresent : kDaclPresent);
        } else {
            return std::nullopt;
        }
    }
    return result;
}

// Self-relative layout: the 20-byte header, then SACL, DACL, owner and group.
Bytes Serialize(const Components& parts) {
    // For "O:BAG:SY" the owner starts at 20 and takes 16 bytes, the group starts at 36 and takes
    // 12, and the total is 48. The other two offsets stay zero.
    Bytes out(kDescriptorHeaderBytes);
    out[0] = 1;
    PutU16(out, 2, parts.control);
    auto append = [&out](const std::optional<Bytes>& part, std::size_t offsetField) {
        if (!part)
            return;
        // The offset has to be stored before the insert, while the current size is still where the
        // part will begin.
        PutU32(out, offsetField, static_cast<std::uint32_t>(out.size()));
        out.insert(out.end(), part->begin(), part->end());
    };
    // The order of the calls sets the order of the data, whereas the offset fields have fixed
    // places in the header.
    append(parts.sacl, 12);
    append(parts.dacl, 16);
    append(parts.owner, 4);
    append(parts.group, 8);
    return out;
}

BOOL FailWith(DWORD error) {
    SetLastError(error);
    return FALSE;
}

}  // namespace
}  // namespace velmora::kest::portable

// The output parameters are written only after parsing and allocation have succeeded, so a failed
// call leaves them untouched and gives its reason through SetLastError. On success the caller owns
// the descriptor.
extern "C" BOOL ConvertStringSecurityDescriptorToSecurityDescriptorW(
    LPCWSTR StringSecurityDescriptor, DWORD StringSDRevision,
    PSECURITY_DESCRIPTOR* SecurityDescriptor, ULONG* SecurityDescriptorSize) {
    using namespace velmora::kest::portable;
    // SetLastError takes Win32 codes, so the code part is extracted from the HRESULT. This comes
    // before the argument checks, so an injected failure takes precedence over them.
    if (HRESULT hr = InjectedFault("ConvertStringSecurityDescriptorToSecurityDescriptorW");
        FAILED(hr))
        return FailWith(HRESULT_CODE(hr));
    if (StringSecurityDescriptor == nullptr || SecurityDescriptor == nullptr)
        return FailWith(ERROR_INVALID_PARAMETER);
    if (StringSDRevision != SDDL_REVISION_1)
        return FailWith(ERROR_UNKNOWN_REVISION);

    DWORD error = ERROR_SUCCESS;
    auto parts = ParseDescriptor(Text(StringSecurityDescriptor), error);
    if (!parts)
        return FailWith(error);
    Bytes bytes = Serialize(*parts);

    // LocalFree releases it: both are the C heap in this layer.
    void* memory = std::malloc(bytes.size());
    if (memory == nullptr)
        return FailWith(ERROR_NOT_ENOUGH_MEMORY);
    std::memcpy(memory, bytes.data(), bytes.size());
    *SecurityDescriptor = memory;
    // The size is optional; a caller that does not need it passes null.
    if (SecurityDescriptorSize != nullptr)
        *SecurityDescriptorSize = static_cast<ULONG>(bytes.size());
    return TRUE;
}
