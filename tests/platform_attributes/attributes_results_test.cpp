// What every typed getter answers for a present key, a missing key and a key of another
// kind; buffer rules of the string and blob getters; Compare with each match type.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "platform/com_ptr.h"
#include "tests/platform_attributes/test_keys.h"
#include "tests/support/com_checks.h"
#include "tests/support/hresult.h"

namespace velmora::kest::testing {
namespace {

// One key for each kind of value, told apart by number. No call that is expected to succeed puts
// kMissing into the fixture's store.
const GUID kUint32 = TestKey(1);
const GUID kUint64 = TestKey(2);
const GUID kDouble = TestKey(3);
const GUID kGuid = TestKey(4);
const GUID kString = TestKey(5);
const GUID kBlob = TestKey(6);
const GUID kObject = TestKey(7);
const GUID kMissing = TestKey(99);
// The zero in the middle would cut the blob to one byte if it were ever handled as a terminated
// string.
const BYTE kBlobBytes[3] = {0xAB, 0x00, 0xCD};

// Gives each test a store with seven items, one of each kind. The order of the Set calls matters,
// because the test on insertion order lists the same keys in the same order.
class AttributeResults : public ::testing::Test {
  protected:
    void SetUp() override {
        // The number is only the initial size, not a limit: other tests here fill stores created
        // with 0.
        ASSERT_HR(MFCreateAttributes(store.Put(), 8), S_OK);
        ASSERT_HR(MFCreateAttributes(object.Put(), 0), S_OK);
        ASSERT_HR(store->SetUINT32(kUint32, 7), S_OK);
        // All eight bytes differ, so swapped halves or a value cut to 32 bits would show when it
        // is read back.
        ASSERT_HR(store->SetUINT64(kUint64, 0x1122334455667788ull), S_OK);
        ASSERT_HR(store->SetDouble(kDouble, 2.5), S_OK);
        ASSERT_HR(store->SetGUID(kGuid, MFMediaType_Video), S_OK);
        ASSERT_HR(store->SetString(kString, KEST_WIDE("hello")), S_OK);
        ASSERT_HR(store->SetBlob(kBlob, kBlobBytes, sizeof(kBlobBytes)), S_OK);
        // The object is a second, empty attribute store, used merely because it is a COM object at
        // hand.
        ASSERT_HR(store->SetUnknown(kObject, object.Get()), S_OK);
    }

    ComPtr<IMFAttributes> store;
    ComPtr<IMFAttributes> object;
};

// A row of the getter table. A row whose two keys are equal has no key of another kind to try, and
// the loop leaves that check out.
struct Getter {
    const char* name;
    GUID presentKey;
    GUID otherKindKey;
    // Hides the differing out parameters, so the loop needs only a store and a key and compares
    // result codes.
    std::function<HRESULT(IMFAttributes*, REFGUID)> call;
};

TEST_F(AttributeResults, TypedGettersAnswerPresentMissingAndOtherKind) {
    UINT32 u32 = 0;
    UINT64 u64 = 0;
    double dbl = 0;
    GUID guid{};
    WCHAR text[16];
    BYTE blob[8];
    const Getter getters[] = {
        {"GetUINT32", kUint32, kUint64,
         [&](IMFAttributes* s, REFGUID k) { return s->GetUINT32(k, &u32); }},
        {"GetUINT64", kUint64, kUint32,
         [&](IMFAttributes* s, REFGUID k) { return s->GetUINT64(k, &u64); }},
        {"GetDouble", kDouble, kUint64,
         [&](IMFAttributes* s, REFGUID k) { return s->GetDouble(k, &dbl); }},
        {"GetGUID", kGuid, kString,
         [&](IMFAttributes* s, REFGUID k) { return s->GetGUID(k, &guid); }},
        {"GetStringLength", kString, kBlob,
         [&](IMFAttributes* s, REFGUID k) { return s->GetStringLength(k, &u32); }},
        {"GetString", kString, kGuid,
         [&](IMFAttributes* s, REFGUID k) { return s->GetString(k, text, 16, &u32); }},
        {"GetAllocatedString", kString, kUint32,
         [&](IMFAttributes* s, REFGUID k) {
             // Starts as null because the free below runs after failed calls too, and
             // CoTaskMemFree does nothing with null.
             LPWSTR value = nullptr;
             HRESULT hr = s->GetAllocatedString(k, &value, &u32);
             CoTaskMemFree(value);
             return hr;
         }},
        {"GetBlobSize", kBlob, kString,
         [&](IMFAttributes* s, REFGUID k) { return s->GetBlobSize(k, &u32); }},
        {"GetBlob", kBlob, kDouble,
         [&](IMFAttributes* s, REFGUID k) { return s->GetBlob(k, blob, 8, &u32); }},
        {"GetAllocatedBlob", kBlob, kString,
         [&](IMFAttributes* s, REFGUID k) {
             UINT8* value = nullptr;
             HRESULT hr = s->GetAllocatedBlob(k, &value, &u32);
             CoTaskMemFree(value);
             return hr;
         }},
        {"GetUnknown", kObject, kGuid,
         [&](IMFAttributes* s, REFGUID k) {
             // Releases the reference that a successful call handed out when the lambda returns.
             ComPtr<IUnknown> value;
             return s->GetUnknown(k, IID_IUnknown, value.PutVoid());
         }},
        {"GetItemType", kUint32, kUint32,
         [&](IMFAttributes* s, REFGUID k) {
             MF_ATTRIBUTE_TYPE type;
             return s->GetItemType(k, &type);
         }},
    };
    for (const Getter& getter : getters) {
        SCOPED_TRACE(getter.name);
        EXPECT_HR(getter.call(store.Get(), getter.presentKey), S_OK);
        // A missing key and a key of the wrong kind must give different codes, so a caller can
        // tell an absent value from a misread one.
        EXPECT_HR(getter.call(store.Get(), kMissing), MF_E_ATTRIBUTENOTFOUND);
        // GetItemType accepts a key of any kind, so its row repeats the present key and skips this
        // check.
        if (!IsEqualGUID(getter.presentKey, getter.otherKindKey)) {
            EXPECT_HR(getter.call(store.Get(), getter.otherKindKey), MF_E_INVALIDTYPE);
        }
    }
}

TEST_F(AttributeResults, ValuesReadBackUnchanged) {
    UINT32 u32 = 0;
    UINT64 u64 = 0;
    double dbl = 0;
    GUID guid{};
    MF_ATTRIBUTE_TYPE type{};
    EXPECT_HR(store->GetUINT32(kUint32, &u32), S_OK);
    EXPECT_EQ(u32, 7u);
    EXPECT_HR(store->GetUINT64(kUint64, &u64), S_OK);
    EXPECT_EQ(u64, 0x1122334455667788ull);
    EXPECT_HR(store->GetDouble(kDouble, &dbl), S_OK);
    // Exact comparison is right here, as 2.5 has an exact binary form.
    EXPECT_EQ(dbl, 2.5);
    EXPECT_HR(store->GetGUID(kGuid, &guid), S_OK);
    EXPECT_TRUE(IsEqualGUID(guid, MFMediaType_Video));
    EXPECT_HR(store->GetItemType(kBlob, &type), S_OK);
    EXPECT_EQ(type, MF_ATTRIBUTE_BLOB);
    EXPECT_HR(store->GetItemType(kObject, &type), S_OK);
    EXPECT_EQ(type, MF_ATTRIBUTE_IUNKNOWN);
    // With a null value pointer the call only tells whether the key exists, so there is nothing to
    // clear afterwards.
    EXPECT_HR(store->GetItem(kString, nullptr), S_OK);
    EXPECT_HR(store->GetItem(kMissing, nullptr), MF_E_ATTRIBUTENOTFOUND);
}

// The text "hello" has 5 characters and needs 6 with its terminator: a capacity of 5 is refused
// and 6 is enough.
TEST_F(AttributeResults, GetStringNeedsRoomForTheTerminator) {
    WCHAR text[8];
    UINT32 length = 0;
    EXPECT_HR(store->GetString(kString, text, 5, &length),
              HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER));
    // The length is reported even on refusal and leaves out the terminator, so a caller who
    // retries must allocate one more than this.
    EXPECT_EQ(length, 5u);
    // Fills the array with non-zero units, so that text[5] can only be the terminator if the call
    // wrote it. Otherwise the comparison below would read on past the word.
    std::memset(text, 0xFF, sizeof(text));
    EXPECT_HR(store->GetString(kString, text, 6, &length), S_OK);
    EXPECT_EQ(length, 5u);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(text)), u"hello");
    // The length pointer may be null when the caller does not want it.
    EXPECT_HR(store->GetString(kString, text, 6, nullptr), S_OK);
    EXPECT_HR(store->GetStringLength(kString, &length), S_OK);
    EXPECT_EQ(length, 5u);
}

TEST_F(AttributeResults, AllocatedStringAndBlobAreCopiesTheCallerFrees) {
    LPWSTR text = nullptr;
    UINT32 length = 0;
    ASSERT_HR(store->GetAllocatedString(kString, &text, &length), S_OK);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(length, 5u);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(text)), u"hello");
    text[0] = WCHAR('J');  // the copy is the caller's: the store keeps its own
    CoTaskMemFree(text);
    WCHAR again[8];
    ASSERT_HR(store->GetString(kString, again, 8, nullptr), S_OK);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(again)), u"hello");

    UINT8* blob = nullptr;
    UINT32 size = 0;
    ASSERT_HR(store->GetAllocatedBlob(kBlob, &blob, &size), S_OK);
    // Must stop the test on a mismatch, as the comparison below reads this many bytes from both
    // sides.
    ASSERT_EQ(size, sizeof(kBlobBytes));
    EXPECT_EQ(std::memcmp(blob, kBlobBytes, size), 0);
    CoTaskMemFree(blob);
}

TEST_F(AttributeResults, GetBlobRefusesASmallBufferAndReportsTheSize) {
    BYTE buffer[3] = {};
    UINT32 size = 0;
    // This is the same code as HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER), which the string
    // getter gives. A blob has no terminator, so its exact size of 3 is enough below.
    EXPECT_HR(store->GetBlob(kBlob, buffer, 2, &size), E_NOT_SUFFICIENT_BUFFER);
    EXPECT_EQ(size, 3u);
    EXPECT_HR(store->GetBlob(kBlob, buffer, 3, &size), S_OK);
    EXPECT_EQ(std::memcmp(buffer, kBlobBytes, 3), 0);
}

TEST_F(AttributeResults, SetItemRefusesKindsOutsideTheSeven) {
    PROPVARIANT value;
    PropVariantInit(&value);
    for (VARTYPE kind : {VARTYPE(VT_EMPTY), VARTYPE(VT_I4), VARTYPE(VT_UI1)}) {
        // Only the kind changes and the payload stays empty, so the refusal rests on the kind
        // alone. VT_UI1 is a single byte; a blob is VT_VECTOR | VT_UI1.
        value.vt = kind;
        EXPECT_HR(store->SetItem(kMissing, value), MF_E_INVALIDTYPE) << "vt " << kind;
    }
#ifndef _WIN32
    // Wine 8's mfplat stores the refused value although it reports MF_E_INVALIDTYPE.
    EXPECT_HR(store->GetItem(kMissing, nullptr), MF_E_ATTRIBUTENOTFOUND);
#endif
}

TEST_F(AttributeResults, ItemsKeepInsertionOrderAndIndexPastTheEndIsRefused) {
    const GUID expected[] = {kUint32, kUint64, kDouble, kGuid, kString, kBlob, kObject};
    ASSERT_HR(store->SetUINT32(kUint32, 8), S_OK);  // replacing keeps the place
    UINT32 count = 0;
    ASSERT_HR(store->GetCount(&count), S_OK);
    ASSERT_EQ(count, 7u);
    for (UINT32 i = 0; i < count; ++i) {
        GUID key;
        PROPVARIANT value;
        ASSERT_HR(store->GetItemByIndex(i, &key, &value), S_OK);
        EXPECT_TRUE(IsEqualGUID(key, expected[i])) << "index " << i;
        // Needed for each item, because the value owns what it received: the copied string and
        // blob are freed and the object's reference is released.
        PropVariantClear(&value);
    }
    GUID key;
    // Valid indices run from 0 to 6, so the count of 7 is the first one past the end.
    EXPECT_HR(store->GetItemByIndex(count, &key, nullptr), E_INVALIDARG);
}

TEST_F(AttributeResults, CompareItemMatchesKindAndValue) {
    PROPVARIANT value;
    PropVariantInit(&value);
    value.vt = VT_UI4;
    value.ulVal = 7;
    BOOL same = FALSE;
    EXPECT_HR(store->CompareItem(kUint32, value, &same), S_OK);
    EXPECT_TRUE(same);
    value.ulVal = 8;
    EXPECT_HR(store->CompareItem(kUint32, value, &same), S_OK);
    EXPECT_FALSE(same);
    // The same number 7 as a 64-bit value must not match the stored 32-bit 7: the kind is part of
    // the comparison.
    value.vt = VT_UI8;
    value.uhVal.QuadPart = 7;
    EXPECT_HR(store->CompareItem(kUint32, value, &same), S_OK);
    EXPECT_FALSE(same);
    // Set to TRUE first, so the FALSE below must be written by the call. A missing key counts as a
    // plain mismatch with S_OK, not as an error.
    same = TRUE;
    EXPECT_HR(store->CompareItem(kMissing, value, &same), S_OK);
    EXPECT_FALSE(same);
}

// ours = {1:1, 2:2}; theirs as in the row; results for OUR, THEIR, ALL, INTERSECTION, SMALLER.
struct CompareCase {
    const char* name;
    // Pairs of key number and value; the number goes through TestKey to become the GUID.
    std::vector<std::pair<std::uint32_t, UINT32>> theirs;
    // Indexed by the numeric value of the match type, so the columns must stay in the order of the
    // enumeration.
    BOOL expected[5];
};

TEST(AttributeCompare, EachMatchType) {
    // Take "theirs a subset", {1:1}. OUR fails because key 2 is absent there, THEIR holds because
    // 1:1 is in ours, and ALL fails on the differing counts. INTERSECTION looks only at key 1 and
    // holds; SMALLER checks the items of the smaller store, theirs, and holds.
    const CompareCase cases[] = {
        {"identical", {{1, 1}, {2, 2}}, {TRUE, TRUE, TRUE, TRUE, TRUE}},
        {"theirs a subset", {{1, 1}}, {FALSE, TRUE, FALSE, TRUE, TRUE}},
        {"theirs a superset", {{1, 1}, {2, 2}, {3, 3}}, {TRUE, FALSE, FALSE, TRUE, TRUE}},
        {"same size, one key differs", {{1, 1}, {3, 3}}, {FALSE, FALSE, FALSE, TRUE, FALSE}},
        {"shared key, other value", {{1, 5}}, {FALSE, FALSE, FALSE, FALSE, FALSE}},
        {"empty", {}, {FALSE, TRUE, FALSE, TRUE, TRUE}},
    };
    ComPtr<IMFAttributes> ours;
    ASSERT_HR(MFCreateAttributes(ours.Put(), 2), S_OK);
    ASSERT_HR(ours->SetUINT32(TestKey(1), 1), S_OK);
    ASSERT_HR(ours->SetUINT32(TestKey(2), 2), S_OK);
    for (const CompareCase& c : cases) {
        SCOPED_TRACE(c.name);
        ComPtr<IMFAttributes> theirs;
        ASSERT_HR(MFCreateAttributes(theirs.Put(), 0), S_OK);
        for (auto [key, value] : c.theirs)
            ASSERT_HR(theirs->SetUINT32(TestKey(key), value), S_OK);
        for (int type = MF_ATTRIBUTES_MATCH_OUR_ITEMS; type <= MF_ATTRIBUTES_MATCH_SMALLER;
             ++type) {
            // Neither TRUE nor FALSE, so a call that returned S_OK without writing its answer
            // would fail the comparison.
            BOOL result = 7;
            EXPECT_HR(ours->Compare(theirs.Get(), MF_ATTRIBUTES_MATCH_TYPE(type), &result), S_OK);
            EXPECT_EQ(result, c.expected[type]) << "match type " << type;
        }
    }
    BOOL result = TRUE;
    // The match types run from 0 to 4, so 5 is the first value outside them.
    EXPECT_HR(ours->Compare(ours.Get(), MF_ATTRIBUTES_MATCH_TYPE(5), &result), E_INVALIDARG);
}

TEST_F(AttributeResults, CopyAllItemsReplacesWhatTheDestinationHeld) {
    ComPtr<IMFAttributes> destination;
    ASSERT_HR(MFCreateAttributes(destination.Put(), 0), S_OK);
    // Planted so that its absence after the copy shows the destination was emptied first. A merge
    // would leave 8 items, not the 7 counted at the end.
    ASSERT_HR(destination->SetUINT32(kMissing, 1), S_OK);
    ASSERT_HR(store->CopyAllItems(destination.Get()), S_OK);
    EXPECT_HR(destination->GetItem(kMissing, nullptr), MF_E_ATTRIBUTENOTFOUND);
    BOOL same = FALSE;
    EXPECT_HR(store->Compare(destination.Get(), MF_ATTRIBUTES_MATCH_ALL_ITEMS, &same), S_OK);
#ifndef _WIN32
    // Wine 8's mfplat never finds two IUnknown items equal, not even the same object.
    EXPECT_TRUE(same);
#endif
    UINT32 count = 0;
    ASSERT_HR(destination->GetCount(&count), S_OK);
    EXPECT_EQ(count, 7u);
}

}  // namespace
}  // namespace velmora::kest::testing
