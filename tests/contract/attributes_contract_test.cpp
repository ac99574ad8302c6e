// IMFAttributes on both layers: what every getter answers for a present, a missing and a
// wrongly typed key, the buffer rules of the string and blob getters, the order of items,
// how Compare matches, and what copying and deleting do to items and references.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/api.h"
#include "platform/com_ptr.h"
#include "tests/contract/contract_objects.h"
#include "tests/support/com_checks.h"
#include "tests/support/hresult.h"

namespace velmora::kest::contract {
namespace {

// Each key has its own first field and last byte, so no two compare equal. SetUp stores nothing
// under KeyMissing, so it serves as the absent key, and the tests that do store under it rely on
// finding it empty.
constexpr GUID KeyUint32 = {0xa0000001, 0x1111, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 1}};
constexpr GUID KeyUint64 = {0xa0000002, 0x1111, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 2}};
constexpr GUID KeyDouble = {0xa0000003, 0x1111, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 3}};
constexpr GUID KeyGuid = {0xa0000004, 0x1111, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 4}};
constexpr GUID KeyString = {0xa0000005, 0x1111, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 5}};
constexpr GUID KeyBlob = {0xa0000006, 0x1111, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 6}};
constexpr GUID KeyUnknown = {0xa0000007, 0x1111, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 7}};
constexpr GUID KeyMissing = {0xa0000008, 0x1111, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 8}};
constexpr GUID GuidValue = {0xb0000001, 0x2222, 0x4000, {0x90, 1, 2, 3, 4, 5, 6, 7}};

// Both 32-bit halves are non-zero, 0x780 above and 0x438 below, so a store that cut the value to
// 32 bits or swapped its halves could not pass the read-back.
constexpr UINT64 Uint64Value = 0x0000078000000438ull;
const UINT8 BlobValue[] = {1, 2, 3, 4, 5};

// The key is held by pointer, not by copy, so a test can tell a row by address, as
// DeletingAndIndexingItems does with &KeyDouble.
struct TypedKey {
    const char* name;
    const GUID* key;
    MF_ATTRIBUTE_TYPE type;
};

// The rows stand in the order in which SetUp stores the items.
// ItemsKeepTheirOrderOfInsertionAlsoWhenReplaced compares index i with row i, so a new kind has to
// be added at the same place in both.
const TypedKey TypedKeys[] = {
    {"UINT32", &KeyUint32, MF_ATTRIBUTE_UINT32},      {"UINT64", &KeyUint64, MF_ATTRIBUTE_UINT64},
    {"DOUBLE", &KeyDouble, MF_ATTRIBUTE_DOUBLE},      {"GUID", &KeyGuid, MF_ATTRIBUTE_GUID},
    {"STRING", &KeyString, MF_ATTRIBUTE_STRING},      {"BLOB", &KeyBlob, MF_ATTRIBUTE_BLOB},
    {"IUNKNOWN", &KeyUnknown, MF_ATTRIBUTE_IUNKNOWN},
};

// One typed getter, called for a key; frees whatever it allocated.
struct Getter {
    const char* name;
    // The one item type for which the call must succeed. Several getters can share it: the length,
    // copying and allocating string getters all read MF_ATTRIBUTE_STRING.
    MF_ATTRIBUTE_TYPE reads;
    // Hands back just the HRESULT. The value read is dropped here, because other tests check the
    // values.
    std::function<HRESULT(IMFAttributes*, REFGUID)> call;
};

// Wraps getters of different signatures in one call shape, so that a single loop can try each of
// them on each key. Every wrapper supplies valid outputs and enough room, which leaves the key and
// the type of its item as the things that decide the answer.
std::vector<Getter> Getters() {
    return {
        {"GetUINT32", MF_ATTRIBUTE_UINT32,
         [](IMFAttributes* s, REFGUID k) {
             UINT32 v = 0;
             return s->GetUINT32(k, &v);
         }},
        {"GetUINT64", MF_ATTRIBUTE_UINT64,
         [](IMFAttributes* s, REFGUID k) {
             UINT64 v = 0;
             return s->GetUINT64(k, &v);
         }},
        {"GetDouble", MF_ATTRIBUTE_DOUBLE,
         [](IMFAttributes* s, REFGUID k) {
             double v = 0;
             return s->GetDouble(k, &v);
         }},
        {"GetGUID", MF_ATTRIBUTE_GUID,
         [](IMFAttributes* s, REFGUID k) {
             GUID v{};
             return s->GetGUID(k, &v);
         }},
        {"GetStringLength", MF_ATTRIBUTE_STRING,
         [](IMFAttributes* s, REFGUID k) {
             UINT32 v = 0;
             return s->GetStringLength(k, &v);
         }},
        {"GetString", MF_ATTRIBUTE_STRING,
         [](IMFAttributes* s, REFGUID k) {
             // Sixteen places are more than the seven that "camera" needs with its terminator, so
             // a short buffer cannot be the reason for a refusal.
             WCHAR text[16] = {};
             return s->GetString(k, text, 16, nullptr);
         }},
        {"GetAllocatedString", MF_ATTRIBUTE_STRING,
         [](IMFAttributes* s, REFGUID k) {
             // Starts as null because the free below also runs after a refused call, and
             // CoTaskMemFree accepts null.
             LPWSTR text = nullptr;
             UINT32 length = 0;
             HRESULT hr = s->GetAllocatedString(k, &text, &length);
             CoTaskMemFree(text);
             return hr;
         }},
        {"GetBlobSize", MF_ATTRIBUTE_BLOB,
         [](IMFAttributes* s, REFGUID k) {
             UINT32 v = 0;
             return s->GetBlobSize(k, &v);
         }},
        {"GetBlob", MF_ATTRIBUTE_BLOB,
         [](IMFAttributes* s, REFGUID k) {
             // Larger than the five stored bytes, so again the size cannot cause the refusal.
             UINT8 data[16] = {};
             return s->GetBlob(k, data, sizeof data, nullptr);
         }},
        {"GetAllocatedBlob", MF_ATTRIBUTE_BLOB,
         [](IMFAttributes* s, REFGUID k) {
             UINT8* data = nullptr;
             UINT32 size = 0;
             HRESULT hr = s->GetAllocatedBlob(k, &data, &size);
             CoTaskMemFree(data);
             return hr;
         }},
        {"GetUnknown", MF_ATTRIBUTE_IUNKNOWN,
         [](IMFAttributes* s, REFGUID k) {
             // The smart pointer gives back the reference from a successful read when the wrapper
             // returns, so repeated calls leave the object's count as it was.
             ComPtr<IUnknown> object;
             return s->GetUnknown(k, IID_IUnknown, object.PutVoid());
         }},
    };
}

// GoogleTest builds a new fixture for each test, so a test may replace, delete or even release the
// store without affecting the next one.
class AttributesContract : public ::testing::Test {
  protected:
    // Fills the store with one item of each of the seven kinds. A fatal failure here keeps the
    // test body from running, so the tests use store_ without checking it again.
    void SetUp() override {
        store_ = NewAttributes();
        ASSERT_TRUE(store_);
        object_ = PlainObject::Create();
        ASSERT_HR(store_->SetUINT32(KeyUint32, 7), S_OK);
        ASSERT_HR(store_->SetUINT64(KeyUint64, Uint64Value), S_OK);
        ASSERT_HR(store_->SetDouble(KeyDouble, 2.5), S_OK);
        ASSERT_HR(store_->SetGUID(KeyGuid, GuidValue), S_OK);
        ASSERT_HR(store_->SetString(KeyString, KEST_WIDE("camera")), S_OK);
        ASSERT_HR(store_->SetBlob(KeyBlob, BlobValue, sizeof BlobValue), S_OK);
        // The store takes a reference of its own, so from here the object is counted twice: once
        // for object_ and once for the item.
        ASSERT_HR(store_->SetUnknown(KeyUnknown, object_.Get()), S_OK);
    }

    ComPtr<IMFAttributes> store_;
    ComPtr<PlainObject> object_;
};

// Runs eleven getters over seven items. A getter succeeds on the item of its own type and answers
// MF_E_INVALIDTYPE on the others, while an absent key gives MF_E_ATTRIBUTENOTFOUND. GetBlobSize,
// for instance, gets S_OK on KeyBlob, but the type error on KeyString, although a string has a
// length too.
TEST_F(AttributesContract, EveryGetterAnswersPresentMissingAndWronglyTypedKeys) {
    for (const Getter& getter : Getters()) {
        for (const TypedKey& item : TypedKeys) {
            SCOPED_TRACE(std::string(getter.name) + " on the " + item.name + " item");
            EXPECT_HR(getter.call(store_.Get(), *item.key),
                      getter.reads == item.type ? S_OK : MF_E_INVALIDTYPE);
        }
        SCOPED_TRACE(std::string(getter.name) + " on a missing key");
        EXPECT_HR(getter.call(store_.Get(), KeyMissing), MF_E_ATTRIBUTENOTFOUND);
    }
}

TEST_F(AttributesContract, TypedGettersReadBackWhatWasSet) {
    UINT32 u32 = 0;
    UINT64 u64 = 0;
    double dbl = 0;
    GUID guid{};
    EXPECT_HR(store_->GetUINT32(KeyUint32, &u32), S_OK);
    EXPECT_EQ(u32, 7u);
    EXPECT_HR(store_->GetUINT64(KeyUint64, &u64), S_OK);
    EXPECT_EQ(u64, Uint64Value);
    EXPECT_HR(store_->GetDouble(KeyDouble, &dbl), S_OK);
    // Exact comparison is sound because 2.5 has an exact binary representation and is stored
    // without arithmetic.
    EXPECT_EQ(dbl, 2.5);
    EXPECT_HR(store_->GetGUID(KeyGuid, &guid), S_OK);
    EXPECT_TRUE(IsEqualGUID(guid, GuidValue));

    UINT32 count = 0;
    EXPECT_HR(store_->GetCount(&count), S_OK);
    EXPECT_EQ(count, 7u);
}

TEST_F(AttributesContract, ItemTypesAndItemsAreReportedAsStored) {
    for (const TypedKey& item : TypedKeys) {
        SCOPED_TRACE(item.name);
        // Zero is none of the attribute types, so a call that reported success without writing the
        // type would fail the next check.
        MF_ATTRIBUTE_TYPE type = MF_ATTRIBUTE_TYPE(0);
        EXPECT_HR(store_->GetItemType(*item.key, &type), S_OK);
        EXPECT_EQ(type, item.type);
        PROPVARIANT value;
        PropVariantInit(&value);
        EXPECT_HR(store_->GetItem(*item.key, &value), S_OK);
        // The attribute type constants have the same numbers as the matching VARTYPEs, for example
        // MF_ATTRIBUTE_UINT32 and VT_UI4, so a cast is enough to compare them.
        EXPECT_EQ(value.vt, static_cast<VARTYPE>(item.type));
        // For a string, a blob or an object the variant owns memory or a reference, which has to
        // be given back before the next round initialises a new one.
        PropVariantClear(&value);
        // A null value asks only whether the key is there.
        EXPECT_HR(store_->GetItem(*item.key, nullptr), S_OK);
    }
    MF_ATTRIBUTE_TYPE type = MF_ATTRIBUTE_TYPE(0);
    EXPECT_HR(store_->GetItemType(KeyMissing, &type), MF_E_ATTRIBUTENOTFOUND);
    EXPECT_HR(store_->GetItem(KeyMissing, nullptr), MF_E_ATTRIBUTENOTFOUND);
}

TEST_F(AttributesContract, StringsCountCharactersWithoutTheTerminator) {
    UINT32 length = 0;
    EXPECT_HR(store_->GetStringLength(KeyString, &length), S_OK);
    EXPECT_EQ(length, 6u);

    // The buffer size counts the terminator, so six characters need seven places.
    // A refusal still says how long the string is.
    WCHAR text[7] = {};
    // Set back to zero before each call, so that the six seen afterwards must have been written by
    // that call and not left over from an earlier one.
    length = 0;
    // Six places would hold the letters of "camera" but not the terminator, so this is the largest
    // size that must still be refused.
    EXPECT_HR(store_->GetString(KeyString, text, 6, &length), E_NOT_SUFFICIENT_BUFFER);
    EXPECT_EQ(length, 6u);
    length = 0;
    EXPECT_HR(store_->GetString(KeyString, text, 7, &length), S_OK);
    EXPECT_EQ(length, 6u);
    // Comparing the whole array covers the seventh place as well, which proves that the terminator
    // was written.
    EXPECT_EQ(std::memcmp(text, KEST_WIDE("camera"), sizeof text), 0);
    // The length output is optional, and leaving it out must not make the copy fail.
    EXPECT_HR(store_->GetString(KeyString, text, 7, nullptr), S_OK);

    LPWSTR allocated = nullptr;
    length = 0;
    // Fatal on failure, because the lines below read and write through the returned pointer.
    ASSERT_HR(store_->GetAllocatedString(KeyString, &allocated, &length), S_OK);
    ASSERT_NE(allocated, nullptr);
    EXPECT_EQ(length, 6u);
    // Seven characters are compared although the reported length is six: the allocated copy is
    // terminated, but its length does not count the terminator.
    EXPECT_EQ(std::memcmp(allocated, KEST_WIDE("camera"), 7 * sizeof(WCHAR)), 0);
    allocated[0] = WCHAR('C');  // the copy is the caller's: the store keeps its own
    CoTaskMemFree(allocated);
    EXPECT_HR(store_->GetString(KeyString, text, 7, nullptr), S_OK);
    EXPECT_EQ(std::memcmp(text, KEST_WIDE("camera"), sizeof text), 0);
}

TEST_F(AttributesContract, BlobsAreCopiedOutWholeOrNotAtAll) {
    UINT32 size = 0;
    EXPECT_HR(store_->GetBlobSize(KeyBlob, &size), S_OK);
    EXPECT_EQ(size, sizeof BlobValue);

    // A refusal still says how large the blob is.
    UINT8 small[4] = {};
    size = 0;
    // Four bytes offered for a blob of five, one short of what is needed.
    EXPECT_HR(store_->GetBlob(KeyBlob, small, sizeof small, &size), E_NOT_SUFFICIENT_BUFFER);
    EXPECT_EQ(size, sizeof BlobValue);
    // Five places are exactly enough. Unlike a string, a blob has no terminator to make room for.
    UINT8 exact[5] = {};
    size = 0;
    EXPECT_HR(store_->GetBlob(KeyBlob, exact, sizeof exact, &size), S_OK);
    EXPECT_EQ(size, sizeof BlobValue);
    EXPECT_EQ(std::memcmp(exact, BlobValue, sizeof BlobValue), 0);

    UINT8* allocated = nullptr;
    size = 0;
    ASSERT_HR(store_->GetAllocatedBlob(KeyBlob, &allocated, &size), S_OK);
    ASSERT_NE(allocated, nullptr);
    EXPECT_EQ(size, sizeof BlobValue);
    EXPECT_EQ(std::memcmp(allocated, BlobValue, sizeof BlobValue), 0);
    // The memory belongs to the caller and must go back through CoTaskMemFree, as with the
    // allocated string.
    CoTaskMemFree(allocated);
}

// Follows the reference count of one object through reading, replacing, deleting and the end of
// the store. Each step expects an exact count, so an extra ComPtr to the object held across a
// check would change the numbers.
TEST_F(AttributesContract, StoredObjectsAreCountedWhileHeld) {
    // One reference is the fixture's object_, the other belongs to the item that SetUp stored.
    EXPECT_REF(object_.Get(), 2);
    {
        ComPtr<IUnknown> read;
        EXPECT_HR(store_->GetUnknown(KeyUnknown, IID_IUnknown, read.PutVoid()), S_OK);
        // The getter hands out the stored object itself, not a wrapper or a copy.
        EXPECT_EQ(read.Get(), static_cast<IUnknown*>(object_.Get()));
        // The third reference is the one held by read. It ends with this block, which is why the
        // count is back at two below.
        EXPECT_REF(object_.Get(), 3);
        ComPtr<IMFAttributes> wrong;
        // The key exists and has the right type, so the refusal comes from the object, which does
        // not offer the requested interface. The output must stay null and the count must not
        // grow.
        EXPECT_HR(store_->GetUnknown(KeyUnknown, IID_IMFAttributes, wrong.PutVoid()),
                  E_NOINTERFACE);
        EXPECT_FALSE(wrong);
    }
    EXPECT_REF(object_.Get(), 2);
    // Replacing an object's item releases the object.
    EXPECT_HR(store_->SetUINT32(KeyUnknown, 1), S_OK);
    EXPECT_REF(object_.Get(), 1);
    // Stored again so that deletion is tested on a held object: the count goes up to two and
    // DeleteItem brings it back to one.
    EXPECT_HR(store_->SetUnknown(KeyUnknown, object_.Get()), S_OK);
    EXPECT_HR(store_->DeleteItem(KeyUnknown), S_OK);
    EXPECT_REF(object_.Get(), 1);
    EXPECT_HR(store_->SetUnknown(KeyUnknown, object_.Get()), S_OK);
    // Drops the fixture's pointer to the store while an object item is still in it. The store must
    // release what it holds when it is destroyed, leaving object_ as the one remaining reference.
    store_ = nullptr;
    EXPECT_REF(object_.Get(), 1);
}

TEST_F(AttributesContract, DeletingAndIndexingItems) {
    // Deleting an absent key counts as success, in contrast to the getters, which answer
    // MF_E_ATTRIBUTENOTFOUND.
    EXPECT_HR(store_->DeleteItem(KeyMissing), S_OK);
    EXPECT_HR(store_->DeleteItem(KeyDouble), S_OK);
    UINT32 count = 0;
    EXPECT_HR(store_->GetCount(&count), S_OK);
    EXPECT_EQ(count, 6u);

    // Collects the keys by index first and compares them afterwards as a set, so this test does
    // not depend on the order of the items.
    std::vector<GUID> seen;
    for (UINT32 i = 0; i < count; ++i) {
        GUID key{};
        PROPVARIANT value;
        PropVariantInit(&value);
        EXPECT_HR(store_->GetItemByIndex(i, &key, &value), S_OK);
        // PropVariantInit leaves VT_EMPTY behind, so any other type shows that the item's value
        // was filled in.
        EXPECT_NE(value.vt, VT_EMPTY);
        PropVariantClear(&value);
        seen.push_back(key);
    }
    for (const TypedKey& item : TypedKeys) {
        bool found = false;
        for (const GUID& key : seen)
            found = found || IsEqualGUID(key, *item.key);
        // Each key of the table must turn up except the deleted one, which is recognised by the
        // address of KeyDouble.
        EXPECT_EQ(found, item.key != &KeyDouble) << item.name;
    }
    GUID key{};
    // With six items the valid indices are 0 to 5, so count itself is the first one out of range.
    // The value output may be null, so the index is what gets refused.
    EXPECT_HR(store_->GetItemByIndex(count, &key, nullptr), E_INVALIDARG);

    EXPECT_HR(store_->DeleteAllItems(), S_OK);
    EXPECT_HR(store_->GetCount(&count), S_OK);
    EXPECT_EQ(count, 0u);
    // Clearing the store must also release the object item, which leaves the fixture's own
    // reference.
    EXPECT_REF(object_.Get(), 1);
}

TEST_F(AttributesContract, ItemsKeepTheirOrderOfInsertionAlsoWhenReplaced) {
    // Replaces the value of the first item. A store that removed and appended it instead would
    // have KeyUint64 at index 0 and KeyUint32 at index 6, and the loop would notice.
    ASSERT_HR(store_->SetUINT32(KeyUint32, 8), S_OK);
    UINT32 count = 0;
    ASSERT_HR(store_->GetCount(&count), S_OK);
    // Fatal, because the loop uses the same index for TypedKeys and a larger count would read past
    // its end.
    ASSERT_EQ(count, std::size(TypedKeys));
    for (UINT32 i = 0; i < count; ++i) {
        GUID key{};
        PROPVARIANT value;
        PropVariantInit(&value);
        EXPECT_HR(store_->GetItemByIndex(i, &key, &value), S_OK);
        PropVariantClear(&value);
        EXPECT_TRUE(IsEqualGUID(key, *TypedKeys[i].key)) << "index " << i;
    }
}

TEST_F(AttributesContract, SetItemTakesOnlyAttributeKinds) {
    // VT_I4 and VT_I8 are as wide as the accepted VT_UI4 and VT_UI8 but signed, and VT_UI1 is a
    // single byte where a blob is a vector of them. The exact type has to match, not just the
    // size.
    const VARTYPE refused[] = {VT_EMPTY, VT_I4, VT_I8, VT_UI1};
    for (VARTYPE vt : refused) {
        SCOPED_TRACE("vt " + std::to_string(vt));
        PROPVARIANT value;
        PropVariantInit(&value);
        value.vt = vt;
        value.hVal.QuadPart = 3;
        EXPECT_HR(store_->SetItem(KeyMissing, value), MF_E_INVALIDTYPE);
#ifndef _WIN32
        // Wine 8 stores some refused kinds all the same; a failed SetItem must change nothing.
        EXPECT_HR(store_->GetItem(KeyMissing, nullptr), MF_E_ATTRIBUTENOTFOUND);
#endif
        // Empties the key for the next round, since a kind that was stored in spite of the refusal
        // would otherwise still be there. The result does not matter: deleting an absent item
        // succeeds too.
        store_->DeleteItem(KeyMissing);
    }

    PROPVARIANT value;
    PropVariantInit(&value);
    // The same key accepts a proper attribute kind, so the refusals above were due to the type and
    // not to the key.
    value.vt = VT_UI4;
    value.ulVal = 11;
    EXPECT_HR(store_->SetItem(KeyMissing, value), S_OK);
    UINT32 read = 0;
    EXPECT_HR(store_->GetUINT32(KeyMissing, &read), S_OK);
    EXPECT_EQ(read, 11u);
}

TEST_F(AttributesContract, CompareItemMatchesTypeAndValue) {
    PROPVARIANT value;
    PropVariantInit(&value);
    value.vt = VT_UI4;
    value.ulVal = 7;
    // Before each call the result is set to the opposite of the expected answer, so a call that
    // leaves it untouched is caught.
    BOOL result = FALSE;
    EXPECT_HR(store_->CompareItem(KeyUint32, value, &result), S_OK);
    EXPECT_TRUE(result);
    value.ulVal = 8;
    result = TRUE;
    EXPECT_HR(store_->CompareItem(KeyUint32, value, &result), S_OK);
    EXPECT_FALSE(result);
    // The number is again 7, equal to the stored one, but as a 64-bit type. A difference in type
    // alone makes the items unequal.
    value.vt = VT_UI8;
    value.uhVal.QuadPart = 7;
    result = TRUE;
    EXPECT_HR(store_->CompareItem(KeyUint32, value, &result), S_OK);
    EXPECT_FALSE(result);
    value.vt = VT_UI4;
    value.ulVal = 7;
    result = TRUE;
    // The value is back to one that would match KeyUint32, so the absent key decides. That is an
    // ordinary FALSE with S_OK, not MF_E_ATTRIBUTENOTFOUND.
    EXPECT_HR(store_->CompareItem(KeyMissing, value, &result), S_OK);
    EXPECT_FALSE(result);
}

TEST_F(AttributesContract, CopyAllItemsReplacesTheDestinationAndSharesObjects) {
    ComPtr<IMFAttributes> destination = NewAttributes();
    ASSERT_TRUE(destination);
    // An item that the source does not have. If copying merged the items instead of replacing
    // them, the count below would be eight and this key would still be found.
    ASSERT_HR(destination->SetUINT32(KeyMissing, 99), S_OK);

    EXPECT_HR(store_->CopyAllItems(destination.Get()), S_OK);
    UINT32 count = 0;
    EXPECT_HR(destination->GetCount(&count), S_OK);
    EXPECT_EQ(count, 7u);
    EXPECT_HR(destination->GetItem(KeyMissing, nullptr), MF_E_ATTRIBUTENOTFOUND);
    for (const TypedKey& item : TypedKeys) {
        SCOPED_TRACE(item.name);
        PROPVARIANT value;
        PropVariantInit(&value);
        BOOL same = FALSE;
        ASSERT_HR(destination->GetItem(*item.key, &value), S_OK);
        // Plain values are compared by content through the source store. For the object the
        // pointers are compared, which shows that the copy refers to the same object and did not
        // clone it.
        if (item.type != MF_ATTRIBUTE_IUNKNOWN) {
            EXPECT_HR(store_->CompareItem(*item.key, value, &same), S_OK);
            EXPECT_TRUE(same);
        } else {
            EXPECT_EQ(value.punkVal, static_cast<IUnknown*>(object_.Get()));
        }
        PropVariantClear(&value);
    }
    // The three holders are object_, the source store and the destination. The references read in
    // the loop have been cleared by now.
    EXPECT_REF(object_.Get(), 3);

    // The copy is independent of its source from then on.
    EXPECT_HR(destination->SetUINT32(KeyUint32, 8), S_OK);
    UINT32 original = 0;
    EXPECT_HR(store_->GetUINT32(KeyUint32, &original), S_OK);
    EXPECT_EQ(original, 7u);

    // Destroying the copy gives back one reference, and the source keeps its own.
    destination = nullptr;
    EXPECT_REF(object_.Get(), 2);
}

// A second lock from the same thread must neither block nor fail, and reading must still work
// while both are held. Each LockStore is paired with one UnlockStore.
TEST_F(AttributesContract, LockStoreNests) {
    EXPECT_HR(store_->LockStore(), S_OK);
    EXPECT_HR(store_->LockStore(), S_OK);
    UINT32 value = 0;
    EXPECT_HR(store_->GetUINT32(KeyUint32, &value), S_OK);
    EXPECT_HR(store_->UnlockStore(), S_OK);
    EXPECT_HR(store_->UnlockStore(), S_OK);
}

// Ours holds {A: 1, B: 2}; each case gives theirs and what every match type must say.
struct CompareCase {
    const char* name;
    std::function<void(IMFAttributes*)> fillTheirs;
    // The expected answers, one per match type. The rows are filled by position, so reordering
    // these fields without reordering the rows would silently change their meaning.
    BOOL ourItems, theirItems, allItems, intersection, smaller;
};

constexpr GUID KeyA = {0xc0000001, 0x3333, 0x4000, {0xa0, 0, 0, 0, 0, 0, 0, 1}};
constexpr GUID KeyB = {0xc0000002, 0x3333, 0x4000, {0xa0, 0, 0, 0, 0, 0, 0, 2}};
constexpr GUID KeyC = {0xc0000003, 0x3333, 0x4000, {0xa0, 0, 0, 0, 0, 0, 0, 3}};

// Compares a fixed pair of items with eight variants of the other side, under each of the five
// match types. With theirs empty there is nothing that could disagree, so their-items,
// intersection and smaller are TRUE, while our-items and all-items fail because A and B are not
// found.
TEST(AttributesCompare, EveryMatchTypeOnEveryShapeOfOverlap) {
    const CompareCase cases[] = {
        {"equal",
         [](IMFAttributes* t) {
             t->SetUINT32(KeyA, 1);
             t->SetUINT32(KeyB, 2);
         },
         TRUE, TRUE, TRUE, TRUE, TRUE},
        {"theirs a subset", [](IMFAttributes* t) { t->SetUINT32(KeyA, 1); }, FALSE, TRUE, FALSE,
         TRUE, TRUE},
        {"theirs a superset",
         [](IMFAttributes* t) {
             // C exists on their side alone. Ours are all found in theirs, but not the reverse, so
             // their-items and all-items are FALSE. Smaller takes the side with fewer items, here
             // ours with two against three, and is therefore TRUE.
             t->SetUINT32(KeyA, 1);
             t->SetUINT32(KeyB, 2);
             t->SetUINT32(KeyC, 3);
         },
         TRUE, FALSE, FALSE, TRUE, TRUE},
        {"theirs a subset with another value", [](IMFAttributes* t) { t->SetUINT32(KeyA, 5); },
         FALSE, FALSE, FALSE, FALSE, FALSE},
        {"a common key differs",
         [](IMFAttributes* t) {
             // A agrees, but B is 2 on our side and 5 on theirs. A key that both sides hold with
             // different values fails each match type, intersection included.
             t->SetUINT32(KeyA, 1);
             t->SetUINT32(KeyB, 5);
         },
         FALSE, FALSE, FALSE, FALSE, FALSE},
        {"same size, other keys",
         [](IMFAttributes* t) {
             // A is the one common key and it agrees, so intersection is TRUE. B is missing from
             // theirs and C from ours, so with two items on each side smaller is FALSE whichever
             // side is taken.
             t->SetUINT32(KeyA, 1);
             t->SetUINT32(KeyC, 3);
         },
         FALSE, FALSE, FALSE, TRUE, FALSE},
        {"theirs empty", [](IMFAttributes*) {}, FALSE, TRUE, FALSE, TRUE, TRUE},
        {"a common key of another type", [](IMFAttributes* t) { t->SetUINT64(KeyA, 1); }, FALSE,
         FALSE, FALSE, FALSE, FALSE},
    };
    for (const CompareCase& c : cases) {
        SCOPED_TRACE(c.name);
        // New stores for each case, because fillTheirs adds items and does not clear what an
        // earlier case left.
        ComPtr<IMFAttributes> ours = NewAttributes();
        ComPtr<IMFAttributes> theirs = NewAttributes();
        ASSERT_TRUE(ours && theirs);
        ASSERT_HR(ours->SetUINT32(KeyA, 1), S_OK);
        ASSERT_HR(ours->SetUINT32(KeyB, 2), S_OK);
        c.fillTheirs(theirs.Get());

        // Ties each match type to its column, so a failure names the match type through the trace
        // below.
        const std::pair<MF_ATTRIBUTES_MATCH_TYPE, BOOL> expectations[] = {
            {MF_ATTRIBUTES_MATCH_OUR_ITEMS, c.ourItems},
            {MF_ATTRIBUTES_MATCH_THEIR_ITEMS, c.theirItems},
            {MF_ATTRIBUTES_MATCH_ALL_ITEMS, c.allItems},
            {MF_ATTRIBUTES_MATCH_INTERSECTION, c.intersection},
            {MF_ATTRIBUTES_MATCH_SMALLER, c.smaller},
        };
        for (const auto& [matchType, expected] : expectations) {
            SCOPED_TRACE("match type " + std::to_string(matchType));
            // Starts as the opposite of the expected answer, so an output that is never written
            // fails in both directions.
            BOOL result = !expected;
            EXPECT_HR(ours->Compare(theirs.Get(), matchType, &result), S_OK);
            EXPECT_EQ(result, expected);
        }
        BOOL result = FALSE;
        // The five match types are numbered 0 to 4, so 5 is the first invalid one.
        EXPECT_HR(ours->Compare(theirs.Get(), MF_ATTRIBUTES_MATCH_TYPE(5), &result), E_INVALIDARG);
    }
}

// Each kind of value, set equal and then different on the same key. Objects are left out:
// how two object items compare is not part of the published contract.
struct KindCase {
    const char* name;
    std::function<void(IMFAttributes*)> setSame;
    // Writes to the same key as setSame. The item is replaced, not added, so both stores still
    // hold one item and the value decides the comparison.
    std::function<void(IMFAttributes*)> setOther;
};

TEST(AttributesCompare, ValuesOfEveryKindCompareByContent) {
    // Has the same length as BlobValue and differs in the last byte, so comparing sizes or just
    // the first bytes would not be enough.
    const UINT8 otherBlob[] = {1, 2, 3, 4, 6};
    GUID otherGuid = GuidValue;
    // Flips the lowest bit of the last byte, turning 7 into 6, so the two GUIDs differ in a single
    // bit.
    otherGuid.Data4[7] ^= 1;
    // The texts differ only in the case of their last letter, so string comparison must respect
    // case and run to the end. The lambdas that capture by reference are called within this test,
    // while otherGuid and otherBlob still exist.
    const KindCase kinds[] = {
        {"UINT32", [](IMFAttributes* s) { s->SetUINT32(KeyA, 7); },
         [](IMFAttributes* s) { s->SetUINT32(KeyA, 8); }},
        {"UINT64", [](IMFAttributes* s) { s->SetUINT64(KeyA, Uint64Value); },
         [](IMFAttributes* s) { s->SetUINT64(KeyA, Uint64Value + 1); }},
        {"DOUBLE", [](IMFAttributes* s) { s->SetDouble(KeyA, 0.25); },
         [](IMFAttributes* s) { s->SetDouble(KeyA, 0.5); }},
        {"GUID", [](IMFAttributes* s) { s->SetGUID(KeyA, GuidValue); },
         [&](IMFAttributes* s) { s->SetGUID(KeyA, otherGuid); }},
        {"STRING", [](IMFAttributes* s) { s->SetString(KeyA, KEST_WIDE("same text")); },
         [](IMFAttributes* s) { s->SetString(KeyA, KEST_WIDE("same texT")); }},
        {"BLOB", [](IMFAttributes* s) { s->SetBlob(KeyA, BlobValue, sizeof BlobValue); },
         [&](IMFAttributes* s) { s->SetBlob(KeyA, otherBlob, sizeof otherBlob); }},
    };
    for (const KindCase& kind : kinds) {
        SCOPED_TRACE(kind.name);
        ComPtr<IMFAttributes> ours = NewAttributes();
        ComPtr<IMFAttributes> theirs = NewAttributes();
        ASSERT_TRUE(ours && theirs);
        kind.setSame(ours.Get());
        kind.setSame(theirs.Get());
        BOOL result = FALSE;
        EXPECT_HR(ours->Compare(theirs.Get(), MF_ATTRIBUTES_MATCH_ALL_ITEMS, &result), S_OK);
        EXPECT_TRUE(result);
        // Changes one side after a successful match, so the same two stores must go from equal to
        // unequal.
        kind.setOther(theirs.Get());
        result = TRUE;
        EXPECT_HR(ours->Compare(theirs.Get(), MF_ATTRIBUTES_MATCH_ALL_ITEMS, &result), S_OK);
        EXPECT_FALSE(result);
    }
}

}  // namespace
}  // namespace velmora::kest::contract
