// The attribute part of an owner forwards every call to the owner's own inner store.
#include "platform/attribute_store.h"

#include <gtest/gtest.h>

#include "platform/com_object.h"
#include "platform/com_ptr.h"
#include "tests/support/com_checks.h"
#include "tests/support/hresult.h"

namespace velmora::kest {
namespace {

// The two keys differ only in the last digit of their first field, so a lookup that compared just
// part of a key would confuse them.
constexpr GUID kPresentKey = {0x1d6b3c10, 0x2f4e, 0x4b55, {0x9a, 0x1c, 1, 2, 3, 4, 5, 6}};
constexpr GUID kMissingKey = {0x1d6b3c11, 0x2f4e, 0x4b55, {0x9a, 0x1c, 1, 2, 3, 4, 5, 6}};

// The smallest owner: IUnknown from the COM base, attributes from the template.
class Owner final
    : public ComObject<Owner,
                       Implements<AttributeStore<IMFAttributes>, IID_IUnknown, IID_IMFAttributes>> {
  public:
    // Makes the owner first and then fills its inner store. `out` is written only on success, so a
    // failure leaves the caller's pointer as it was. The 4 is an initial size, not a limit.
    static HRESULT Create(ComPtr<Owner>* out) {
        ComPtr<Owner> owner = ComPtr<Owner>::Adopt(new Owner);
        HRESULT hr = MFCreateAttributes(owner->innerStore_.Put(), 4);
        if (FAILED(hr))
            return hr;
        *out = std::move(owner);
        return S_OK;
    }

    // A borrowed pointer that lets a test go round the forwarding and look at the store directly.
    IMFAttributes* Inner() const { return innerStore_.Get(); }
};

// Each test gets a new owner with an empty store, so counts start at zero.
class AttributeStoreTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_HR(Owner::Create(&owner_), S_OK); }
    // Calls go through the interface, so the virtual slots themselves are what is tested.
    IMFAttributes* Attributes() const { return owner_.Get(); }
    ComPtr<Owner> owner_;
};

TEST_F(AttributeStoreTest, ValuesSetThroughTheOwnerLandInTheInnerStore) {
    ASSERT_HR(Attributes()->SetUINT32(kPresentKey, 42), S_OK);
    UINT32 value = 0;
    EXPECT_HR(Attributes()->GetUINT32(kPresentKey, &value), S_OK);
    EXPECT_EQ(value, 42u);
    // Reading past the owner shows that the value is in the inner store and not in a second copy
    // kept by the owner.
    EXPECT_HR(owner_->Inner()->GetUINT32(kPresentKey, &value), S_OK);
    EXPECT_EQ(value, 42u);
    UINT32 count = 0;
    EXPECT_HR(Attributes()->GetCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
}

// Results are compared with the inner store's own answer instead of fixed codes, so the test holds
// whatever code the platform picks.
TEST_F(AttributeStoreTest, MissingAndMistypedKeysGiveExactlyTheInnerStoresAnswer) {
    ASSERT_HR(Attributes()->SetUINT32(kPresentKey, 7), S_OK);
    IMFAttributes* inner = owner_->Inner();
    UINT64 u64 = 0;
    GUID guid{};
    UINT32 length = 0;
    double number = 0;
    EXPECT_EQ(Attributes()->GetUINT64(kMissingKey, &u64), inner->GetUINT64(kMissingKey, &u64));
    // The key exists but holds a 32-bit value, so this is the mistyped case.
    EXPECT_EQ(Attributes()->GetUINT64(kPresentKey, &u64), inner->GetUINT64(kPresentKey, &u64));
    EXPECT_EQ(Attributes()->GetGUID(kMissingKey, &guid), inner->GetGUID(kMissingKey, &guid));
    EXPECT_EQ(Attributes()->GetStringLength(kPresentKey, &length),
              inner->GetStringLength(kPresentKey, &length));
    EXPECT_EQ(Attributes()->GetDouble(kMissingKey, &number),
              inner->GetDouble(kMissingKey, &number));
    // The key is absent, so the first delete changes nothing and the second meets the same state.
    EXPECT_EQ(Attributes()->DeleteItem(kMissingKey), inner->DeleteItem(kMissingKey));
    // Equal answers alone would also pass if both were S_OK; this rules that out.
    EXPECT_NE(Attributes()->GetUINT64(kMissingKey, &u64), S_OK);
}

TEST_F(AttributeStoreTest, CopyCompareAndLockReachTheInnerStore) {
    // The second key serves as a mere GUID value here; it becomes a key only further down.
    ASSERT_HR(Attributes()->SetGUID(kPresentKey, kMissingKey), S_OK);
    ComPtr<IMFAttributes> copy;
    ASSERT_HR(MFCreateAttributes(copy.Put(), 1), S_OK);
    ASSERT_HR(Attributes()->CopyAllItems(copy.Get()), S_OK);
    GUID value{};
    EXPECT_HR(copy->GetGUID(kPresentKey, &value), S_OK);
    EXPECT_TRUE(IsEqualGUID(value, kMissingKey));

    BOOL same = FALSE;
    EXPECT_HR(Attributes()->Compare(copy.Get(), MF_ATTRIBUTES_MATCH_ALL_ITEMS, &same), S_OK);
    EXPECT_TRUE(same);

    EXPECT_HR(Attributes()->LockStore(), S_OK);
    // Written while this thread holds the lock, so the lock must let its own holder through.
    EXPECT_HR(Attributes()->SetUINT64(kMissingKey, 5), S_OK);
    EXPECT_HR(Attributes()->UnlockStore(), S_OK);
    // The owner now has two items and the copy still one, so matching all items must turn false.
    EXPECT_HR(Attributes()->Compare(copy.Get(), MF_ATTRIBUTES_MATCH_ALL_ITEMS, &same), S_OK);
    EXPECT_FALSE(same);
}

// Follows the payload's reference count: 1 when made, 2 once stored, and back to 1 after the store
// is emptied.
TEST_F(AttributeStoreTest, StoredObjectsComeBackCounted) {
    ComPtr<IMFAttributes> payload;
    ASSERT_HR(MFCreateAttributes(payload.Put(), 0), S_OK);
    EXPECT_REF(payload.Get(), 1);
    ASSERT_HR(Attributes()->SetUnknown(kPresentKey, payload.Get()), S_OK);
    EXPECT_REF(payload.Get(), 2);
    ComPtr<IMFAttributes> back;
    EXPECT_HR(Attributes()->GetUnknown(kPresentKey, IID_IMFAttributes, back.PutVoid()), S_OK);
    EXPECT_EQ(back.Get(), payload.Get());
    // The reference fetched above has to go first, or the final count would be 2.
    back = nullptr;
    EXPECT_HR(Attributes()->DeleteAllItems(), S_OK);
    EXPECT_REF(payload.Get(), 1);
}

TEST_F(AttributeStoreTest, ReleasingTheOwnerReleasesItsInnerStore) {
    // This pointer adds its own reference to the owner's, hence 2. When the owner goes, only this
    // one remains, which shows that the owner did not leak its store.
    ComPtr<IMFAttributes> inner(owner_->Inner());
    EXPECT_REF(inner.Get(), 2);
    owner_ = nullptr;
    EXPECT_REF(inner.Get(), 1);
}

}  // namespace
}  // namespace velmora::kest
