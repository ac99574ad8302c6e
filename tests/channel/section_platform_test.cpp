// The Win32 calls the channel stands on: SDDL conversion and paging-file sections. Written
// against the API only, so the windows lane checks the same expectations against Wine.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "channel/frame_channel_layout.h"
#include "platform/api.h"
#include "tests/support/object_names.h"

namespace velmora::kest::camera {
namespace {

using testing::ProcessUniqueName;
using testing::WideString;

// Joins the bytes low one first, so it works at any alignment: 0x04, 0x80 gives 0x8004.
std::uint16_t U16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
// Each byte is widened to unsigned before the shift. A plain byte would promote to signed int, and
// a top byte such as 0xA0 shifted by 24 would reach the sign bit.
std::uint32_t U32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Turns a binary SID into its S-1-... text. Byte 1 holds the number of sub-authorities, the six
// authority bytes are big-endian, and the sub-authorities from offset 8 are little-endian. The
// bytes 01 01 00 00 00 00 00 05 12 00 00 00 give S-1-5-18. The caller must pass a complete SID,
// because no length is checked here.
std::string SidText(const std::uint8_t* sid) {
    std::uint64_t authority = 0;
    for (int i = 0; i < 6; ++i)
        authority = (authority << 8) | sid[2 + i];
    std::ostringstream text;
    text << "S-" << int(sid[0]) << "-" << authority;
    for (int i = 0; i < sid[1]; ++i)
        text << "-" << U32(sid + 8 + 4 * i);
    return text.str();
}

// One access entry in comparable form. The defaulted equality lets whole lists be compared, and a
// mismatch prints through PrintTo.
struct DecodedAce {
    std::uint8_t type;
    std::uint8_t flags;
    std::uint32_t mask;
    std::string sid;
    bool operator==(const DecodedAce&) const = default;
};

// The int casts make the byte fields print as numbers instead of characters.
void PrintTo(const DecodedAce& ace, std::ostream* out) {
    *out << "{type " << int(ace.type) << ", flags " << int(ace.flags) << ", mask 0x" << std::hex
         << ace.mask << std::dec << ", " << ace.sid << "}";
}

// Frees the converted descriptor with LocalFree, also when a failed ASSERT returns from the test
// early.
struct DescriptorOwner {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ~DescriptorOwner() {
        if (descriptor != nullptr)
            LocalFree(descriptor);
    }
};

// With this control bit set, the descriptor holds byte offsets from its own start instead of
// pointers. The tests rely on that when they add the values at offsets 4 to 16 to sd.
constexpr std::uint16_t kSelfRelative = 0x8000;
constexpr std::uint16_t kDaclPresent = 0x0004;

TEST(SddlConversion, ChannelRuleBecomesASelfRelativeDaclOfFiveAllowAces) {
    DescriptorOwner owner;
    ULONG size = 0;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(
        kFrameChannelAccessRule, SDDL_REVISION_1, &owner.descriptor, &size));
    ASSERT_NE(owner.descriptor, nullptr);
    const auto* sd = static_cast<const std::uint8_t*>(owner.descriptor);

    EXPECT_EQ(sd[0], 1) << "descriptor revision";
    const std::uint16_t control = U16(sd + 2);
    EXPECT_EQ(control & (kSelfRelative | kDaclPresent), kSelfRelative | kDaclPresent);
    EXPECT_EQ(U32(sd + 4), 0u) << "no owner";
    EXPECT_EQ(U32(sd + 8), 0u) << "no group";
    EXPECT_EQ(U32(sd + 12), 0u) << "no SACL";
    const std::uint32_t daclOffset = U32(sd + 16);
    // The fixed header of a self-relative descriptor takes 20 bytes, so a smaller offset would put
    // the DACL inside it. A missing DACL, with offset 0, stops here too.
    ASSERT_GE(daclOffset, 20u);
    const std::uint8_t* acl = sd + daclOffset;
    const std::uint16_t aclSize = U16(acl + 2);
    // Checks that the ACL ends inside the returned size before its entries are walked.
    ASSERT_LE(daclOffset + aclSize, size);
    EXPECT_EQ(acl[0], 2) << "ACL revision";

    std::vector<DecodedAce> aces;
    // The entries follow the 8-byte ACL header, whose count sits at offset 4.
    const std::uint8_t* ace = acl + 8;
    for (std::uint16_t i = 0; i < U16(acl + 4); ++i) {
        const std::uint16_t aceSize = U16(ace + 2);
        ASSERT_LE(ace + aceSize, acl + aclSize);
        aces.push_back({ace[0], ace[1], U32(ace + 4), SidText(ace + 8)});
        // Entries vary in length with their SID, so the walk uses the stored size: 8 + 12 = 20
        // bytes for S-1-5-18, but 8 + 16 = 24 for S-1-15-2-1.
        ace += aceSize;
    }
    // Order counts in this comparison. The mask 0x10000000 is GENERIC_ALL, and 0xA0000000 is
    // GENERIC_READ with GENERIC_EXECUTE; both must stay generic bits, not be mapped to specific
    // rights.
    const std::vector<DecodedAce> expected = {
        {0, 0, 0x10000000, "S-1-5-18"}, {0, 0, 0x10000000, "S-1-5-19"},
        {0, 0, 0x10000000, "S-1-5-4"},  {0, 0, 0xA0000000, "S-1-15-2-1"},
        {0, 0, 0xA0000000, "S-1-5-12"},
    };
    EXPECT_EQ(aces, expected);
}

TEST(SddlConversion, OwnerGroupAndLiteralSidsAreUnderstood) {
    DescriptorOwner owner;
    // The null last argument shows that the size output is optional.
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(
        KEST_WIDE("O:BAG:SYD:P(D;OICI;0x1F;;;S-1-5-21-1-2-3)(A;;FR;;;WD)"), SDDL_REVISION_1,
        &owner.descriptor, nullptr));
    const auto* sd = static_cast<const std::uint8_t*>(owner.descriptor);
    EXPECT_EQ(SidText(sd + U32(sd + 4)), "S-1-5-32-544");
    EXPECT_EQ(SidText(sd + U32(sd + 8)), "S-1-5-18");
    // The P flag in the string sets this control bit, which keeps inherited entries out of the
    // DACL.
    EXPECT_NE(U16(sd + 2) & 0x1000, 0) << "protected DACL";
    const std::uint8_t* acl = sd + U32(sd + 16);
    ASSERT_EQ(U16(acl + 4), 2);
    const std::uint8_t* first = acl + 8;
    // OICI is object inherit 0x01 plus container inherit 0x02, hence flags 0x03. The extra
    // parentheses keep the commas inside the braces from splitting the macro's arguments.
    EXPECT_EQ((DecodedAce{first[0], first[1], U32(first + 4), SidText(first + 8)}),
              (DecodedAce{1, 0x03, 0x1F, "S-1-5-21-1-2-3"}));
    // The second entry starts where the first one's stored size ends. Its FR right expands to
    // 0x120089, the file read rights.
    const std::uint8_t* second = first + U16(first + 2);
    EXPECT_EQ((DecodedAce{second[0], second[1], U32(second + 4), SidText(second + 8)}),
              (DecodedAce{0, 0, 0x120089, "S-1-1-0"}));
}

struct MalformedRule {
    const WCHAR* text;
    DWORD error;
};

TEST(SddlConversion, MalformedStringsAreRefused) {
    // Apart from the last row, each string has one fault inside an ACE: a lost parenthesis, five
    // fields instead of six, or an unknown or empty field. A valid first ACE does not save a
    // string whose second one is broken. The last row has an unknown section letter and expects a
    // different error.
    const MalformedRule rows[] = {
        {KEST_WIDE("D:(A;;GA;;;SY"), ERROR_INVALID_ACL},
        {KEST_WIDE("D:(A;;GA;;SY)"), ERROR_INVALID_ACL},
        {KEST_WIDE("D:(Q;;GA;;;SY)"), ERROR_INVALID_ACL},
        {KEST_WIDE("D:(A;;QQ;;;SY)"), ERROR_INVALID_ACL},
        {KEST_WIDE("D:(A;;GA;;;QQ)"), ERROR_INVALID_ACL},
        {KEST_WIDE("D:(A;;GA;;;)"), ERROR_INVALID_ACL},
        {KEST_WIDE("D:(A;QQ;GA;;;SY)"), ERROR_INVALID_ACL},
        {KEST_WIDE("D:(A;;GA;;;SY)(A;;GA;;;SY"), ERROR_INVALID_ACL},
        {KEST_WIDE("D:(A;;GA;;;S-1-5-x)"), ERROR_INVALID_ACL},
        {KEST_WIDE("Q:(A;;GA;;;SY)"), ERROR_INVALID_PARAMETER},
    };
    for (const MalformedRule& row : rows) {
        const WideString text(row.text);
        // Narrowing each unit to char loses nothing, because the rows are plain ASCII.
        const std::string shown(text.begin(), text.end());
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        SetLastError(0);
        BOOL converted = ConvertStringSecurityDescriptorToSecurityDescriptorW(
            row.text, SDDL_REVISION_1, &descriptor, nullptr);
        // Read at once, since the checks and LocalFree below may change the thread's last error.
        DWORD error = GetLastError();
        EXPECT_FALSE(converted) << shown;
        if (converted)
            LocalFree(descriptor);
#ifdef _WIN32
        // Wine reports RPC_S_INVALID_STRING_UUID for an unknown ACE type; the portable
        // layer reports ERROR_INVALID_ACL for it as for every other malformed ACE.
        if (shown == "D:(Q;;GA;;;SY)")
            continue;
#endif
        EXPECT_EQ(error, row.error) << shown;
    }
}

TEST(SddlConversion, UnknownRevisionAndMissingArgumentsAreRefused) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // SDDL_REVISION_1 is 1, so 2 is an unknown revision. The output pointer must still be null
    // afterwards.
    EXPECT_FALSE(ConvertStringSecurityDescriptorToSecurityDescriptorW(kFrameChannelAccessRule, 2,
                                                                      &descriptor, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_UNKNOWN_REVISION));
    EXPECT_EQ(descriptor, nullptr);

    EXPECT_FALSE(ConvertStringSecurityDescriptorToSecurityDescriptorW(
        kFrameChannelAccessRule, SDDL_REVISION_1, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// Each test works under one section name, and TearDown removes that name even when an ASSERT ended
// the test early.
class Sections : public ::testing::Test {
  protected:
    void SetUp() override { testing::UsePrivateObjectNamespace(); }
    void TearDown() override { testing::RemoveSection(name_.c_str()); }

    HANDLE Create(DWORD size) {
        // INVALID_HANDLE_VALUE asks for a section backed by the paging file. The size goes in the
        // low half of a 64-bit length. If the name exists, the call returns a handle to the
        // existing section.
        return CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, size,
                                  name_.c_str());
    }

    WideString name_ = ProcessUniqueName("KestSectionTest");
};

TEST_F(Sections, SecondCreateOpensTheSameBytesAndSaysItExisted) {
    // A nonzero error is planted first, so the check below proves that a successful first create
    // resets it to ERROR_SUCCESS.
    SetLastError(ERROR_INVALID_PARAMETER);
    HANDLE first = Create(65536);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    HANDLE second = Create(65536);
    ASSERT_NE(second, nullptr);
    // Both creates return a valid handle, so only the last error tells an opened section from a
    // new one.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    HANDLE third = OpenFileMappingW(FILE_MAP_READ, FALSE, name_.c_str());
    ASSERT_NE(third, nullptr);

    auto* a = static_cast<std::uint8_t*>(MapViewOfFile(first, FILE_MAP_WRITE, 0, 0, 65536));
    auto* b =
        static_cast<std::uint8_t*>(MapViewOfFile(second, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, 0));
    auto* c = static_cast<std::uint8_t*>(MapViewOfFile(third, FILE_MAP_READ, 0, 0, 4096));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(b[100], 0) << "a new paging-file section is zero";
    a[100] = 0x5A;
    // The last byte of the 65536; reading it through b proves that view spans the section.
    a[65535] = 0xA5;
    EXPECT_EQ(b[100], 0x5A);
    EXPECT_EQ(b[65535], 0xA5) << "size 0 maps the whole section";
    EXPECT_EQ(c[100], 0x5A);

    // A view stays usable after its section's handles are gone.
    EXPECT_TRUE(CloseHandle(first));
    EXPECT_TRUE(CloseHandle(second));
    EXPECT_TRUE(CloseHandle(third));
    b[7] = 7;
    EXPECT_EQ(a[7], 7);
    EXPECT_TRUE(UnmapViewOfFile(a));
    EXPECT_TRUE(UnmapViewOfFile(b));
    EXPECT_TRUE(UnmapViewOfFile(c));
}

TEST_F(Sections, ExistingSectionIsNotGrownAndALargerViewIsRefused) {
    HANDLE small = Create(65536);
    ASSERT_NE(small, nullptr);
    // Succeeds despite the larger size, but the handle refers to the existing 65536-byte section.
    // The 131072-byte view below is therefore refused, while a 65536-byte one fits.
    HANDLE larger = Create(131072);
    ASSERT_NE(larger, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));

    SetLastError(0);
    EXPECT_EQ(MapViewOfFile(larger, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, 131072), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    void* whole = MapViewOfFile(larger, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, 65536);
    EXPECT_NE(whole, nullptr);
    if (whole != nullptr) {
        EXPECT_TRUE(UnmapViewOfFile(whole));
    }
    EXPECT_TRUE(CloseHandle(larger));
    EXPECT_TRUE(CloseHandle(small));
}

TEST_F(Sections, WritableViewOfAReadOnlyOpeningIsRefused) {
    HANDLE section = Create(65536);
    ASSERT_NE(section, nullptr);
    HANDLE readOnly = OpenFileMappingW(FILE_MAP_READ, FALSE, name_.c_str());
    ASSERT_NE(readOnly, nullptr);
    SetLastError(0);
    // The handle was opened for reading only, and a view cannot ask for more access than its
    // handle has.
    EXPECT_EQ(MapViewOfFile(readOnly, FILE_MAP_WRITE, 0, 0, 4096), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(CloseHandle(readOnly));
    EXPECT_TRUE(CloseHandle(section));
}

TEST_F(Sections, BadArgumentsAreRefusedWithTheWin32Error) {
    SetLastError(0);
    // Nothing has created the name yet, so this must run before the Create call further down.
    EXPECT_EQ(OpenFileMappingW(FILE_MAP_READ, FALSE, name_.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

    SetLastError(0);
    // A paging-file section has no file to take its length from, so size zero is invalid.
    EXPECT_EQ(
        CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 0, name_.c_str()),
        nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

    SetLastError(0);
    EXPECT_EQ(MapViewOfFile(nullptr, FILE_MAP_READ, 0, 0, 4096), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

    HANDLE section = Create(65536);
    ASSERT_NE(section, nullptr);
    SetLastError(0);
    // Offset 4096 plus 4096 bytes lies well inside the section. The refusal comes from alignment
    // alone, since view offsets must be multiples of the 64 KiB allocation granularity.
    EXPECT_EQ(MapViewOfFile(section, FILE_MAP_READ, 0, 4096, 4096), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MAPPED_ALIGNMENT));
    EXPECT_TRUE(CloseHandle(section));

    SetLastError(0);
    EXPECT_FALSE(CloseHandle(nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

    int local = 0;
    SetLastError(0);
    // The address of a local variable is not the start of a mapped view.
    EXPECT_FALSE(UnmapViewOfFile(&local));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_ADDRESS));
}

TEST_F(Sections, ClosingTheCurrentProcessPseudoHandleDoesNothing) {
    // This value equals the pseudo-handle of the current process, so closing it succeeds, unlike
    // closing null.
    EXPECT_TRUE(CloseHandle(INVALID_HANDLE_VALUE));
}

}  // namespace
}  // namespace velmora::kest::camera
