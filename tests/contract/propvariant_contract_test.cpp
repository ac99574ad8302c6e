// PROPVARIANT: what a copy owns and what clearing releases, for the kinds the camera
// queues and reads (objects, strings, blobs, plain numbers).
#include <gtest/gtest.h>

#include <cstring>

#include "platform/api.h"
#include "platform/com_ptr.h"
#include "tests/contract/contract_objects.h"
#include "tests/support/com_checks.h"
#include "tests/support/hresult.h"

namespace velmora::kest::contract {
namespace {

// Shared by the tests below without clashing, because each one that uses it makes a store of its
// own.
constexpr GUID KeyValue = {0xf0000001, 0x6666, 0x4000, {0xd0, 0, 0, 0, 0, 0, 0, 1}};

TEST(PropVariantContract, ObjectsAreCountedByCopiesAndReleasedByClear) {
    ComPtr<PlainObject> object = PlainObject::Create();
    PROPVARIANT original;
    PropVariantInit(&original);
    EXPECT_EQ(original.vt, VT_EMPTY);
    // The tag has to match the union member filled next, as PropVariantCopy and PropVariantClear
    // go by vt alone when they decide whether there is a reference to add or release.
    original.vt = VT_UNKNOWN;
    // The variant owns a reference of its own, as one filled by a platform call would.
    original.punkVal = ComPtr<IUnknown>(object.Get()).Detach();

    PROPVARIANT copy;
    PropVariantInit(&copy);
    ASSERT_HR(PropVariantCopy(&copy, &original), S_OK);
    EXPECT_EQ(copy.vt, VT_UNKNOWN);
    EXPECT_EQ(copy.punkVal, static_cast<IUnknown*>(object.Get()));
    // Three references: the test's ComPtr, the one detached into original, and the one
    // PropVariantCopy added. Each clear below takes away exactly one, giving 2 and then 1.
    EXPECT_REF(object.Get(), 3);

    EXPECT_HR(PropVariantClear(&copy), S_OK);
    EXPECT_EQ(copy.vt, VT_EMPTY);
    EXPECT_REF(object.Get(), 2);
    EXPECT_HR(PropVariantClear(&original), S_OK);
    EXPECT_REF(object.Get(), 1);
    // Clearing an empty variant is harmless.
    EXPECT_HR(PropVariantClear(&original), S_OK);
    EXPECT_EQ(original.vt, VT_EMPTY);
}

TEST(PropVariantContract, StringsAndBlobsAreDuplicatedByCopies) {
    ComPtr<IMFAttributes> store = NewAttributes();
    ASSERT_TRUE(store);
    ASSERT_HR(store->SetString(KeyValue, KEST_WIDE("text")), S_OK);
    PROPVARIANT first;
    PROPVARIANT second;
    PropVariantInit(&first);
    PropVariantInit(&second);
    ASSERT_HR(store->GetItem(KeyValue, &first), S_OK);
    ASSERT_EQ(first.vt, VT_LPWSTR);
    ASSERT_HR(PropVariantCopy(&second, &first), S_OK);
    ASSERT_EQ(second.vt, VT_LPWSTR);
    // Distinct pointers mean each variant owns its own allocation, so both need clearing and
    // neither clear can free the other's text.
    EXPECT_NE(second.pwszVal, first.pwszVal);
    // Five characters: the four letters and the terminating zero, so a copy that lost its
    // terminator fails too.
    EXPECT_EQ(std::memcmp(second.pwszVal, KEST_WIDE("text"), 5 * sizeof(WCHAR)), 0);
    // Clearing also sets both back to VT_EMPTY, which lets the blob half reuse them without
    // another PropVariantInit.
    PropVariantClear(&first);
    PropVariantClear(&second);

    const UINT8 bytes[] = {9, 8, 7};
    // Stored under the same key, so the blob replaces the string and the next GetItem returns the
    // new type.
    ASSERT_HR(store->SetBlob(KeyValue, bytes, sizeof bytes), S_OK);
    ASSERT_HR(store->GetItem(KeyValue, &first), S_OK);
    // A blob reads back as a counted vector of bytes, held in caub. The cast brings the combined
    // flags to the type of vt.
    ASSERT_EQ(first.vt, VARTYPE(VT_VECTOR | VT_UI1));
    ASSERT_HR(PropVariantCopy(&second, &first), S_OK);
    // Asserted rather than expected, because the memcmp below reads three bytes from the copy.
    ASSERT_EQ(second.caub.cElems, 3u);
    EXPECT_NE(second.caub.pElems, first.caub.pElems);
    EXPECT_EQ(std::memcmp(second.caub.pElems, bytes, sizeof bytes), 0);
    PropVariantClear(&first);
    PropVariantClear(&second);
}

TEST(PropVariantContract, ItemsReadFromAStoreAreTheCallersToClear) {
    ComPtr<PlainObject> object = PlainObject::Create();
    ComPtr<IMFAttributes> store = NewAttributes();
    ASSERT_TRUE(store);
    ASSERT_HR(store->SetUnknown(KeyValue, object.Get()), S_OK);
    PROPVARIANT value;
    PropVariantInit(&value);
    ASSERT_HR(store->GetItem(KeyValue, &value), S_OK);
    // The test, the store and value hold one reference each. Clearing value drops only its own, so
    // the store still keeps the object at 2.
    EXPECT_REF(object.Get(), 3);
    PropVariantClear(&value);
    EXPECT_REF(object.Get(), 2);
    GUID key{};
    // The store has a single item, so index 0 must be the one set above. Reading by index hands
    // out a counted reference just as reading by key does.
    ASSERT_HR(store->GetItemByIndex(0, &key, &value), S_OK);
    EXPECT_TRUE(IsEqualGUID(key, KeyValue));
    EXPECT_REF(object.Get(), 3);
    PropVariantClear(&value);
    EXPECT_REF(object.Get(), 2);
}

}  // namespace
}  // namespace velmora::kest::contract
