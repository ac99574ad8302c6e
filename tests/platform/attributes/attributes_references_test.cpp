// Objects stored in attribute stores and PROPVARIANTs: every reference taken is given back.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/com_ptr.h"
#include "tests/platform/attributes/test_keys.h"
#include "tests/support/com_checks.h"
#include "tests/support/hresult.h"

namespace velmora::kest::testing {
namespace {

// Follows one attribute object through the ways a store or a PROPVARIANT can hold it, reading its
// reference count after the steps that should change it. The fixture supplies an empty store and
// an object whose only reference is object_, so a count of 1 means nothing else holds it and each
// number above that is one more holder. The PropVariant tests work without the fixture and check
// that a copy owns what it points to, apart from its source.
class StoredObject : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_HR(MFCreateAttributes(store_.Put(), 0), S_OK);
        ASSERT_HR(MFCreateAttributes(object_.Put(), 0), S_OK);
        EXPECT_REF(object_.Get(), 1);
    }
    ComPtr<IMFAttributes> store_;
    ComPtr<IMFAttributes> object_;
};

TEST_F(StoredObject, EveryReferenceComesBack) {
    ASSERT_HR(store_->SetUnknown(TestKey(1), object_.Get()), S_OK);
    EXPECT_REF(object_.Get(), 2);

    // GetItem treats value as pure output, so it needs no PropVariantInit first. The third
    // reference is value's own, beside those of object_ and the store.
    PROPVARIANT value;
    ASSERT_HR(store_->GetItem(TestKey(1), &value), S_OK);
    EXPECT_REF(object_.Get(), 3);
    EXPECT_HR(PropVariantClear(&value), S_OK);
    EXPECT_EQ(value.vt, VT_EMPTY);
    EXPECT_REF(object_.Get(), 2);

    {
        ComPtr<IMFAttributes> asked;
        ASSERT_HR(store_->GetUnknown(TestKey(1), IID_IMFAttributes, asked.PutVoid()), S_OK);
        EXPECT_EQ(asked.Get(), object_.Get());
        EXPECT_REF(object_.Get(), 3);
    }
    EXPECT_REF(object_.Get(), 2);

    ComPtr<IMFAttributes> copy;
    ASSERT_HR(MFCreateAttributes(copy.Put(), 0), S_OK);
    // The second store takes its own reference: object_, store_ and copy make 3, and dropping copy
    // gives back just one.
    ASSERT_HR(store_->CopyAllItems(copy.Get()), S_OK);
    EXPECT_REF(object_.Get(), 3);
    copy = nullptr;
    EXPECT_REF(object_.Get(), 2);

    ASSERT_HR(store_->SetUINT32(TestKey(1), 5), S_OK);  // replacing releases the object
    EXPECT_REF(object_.Get(), 1);

    ASSERT_HR(store_->SetUnknown(TestKey(2), object_.Get()), S_OK);
    ASSERT_HR(store_->DeleteItem(TestKey(2)), S_OK);
    EXPECT_REF(object_.Get(), 1);

    ASSERT_HR(store_->SetUnknown(TestKey(3), object_.Get()), S_OK);
    ASSERT_HR(store_->DeleteAllItems(), S_OK);
    EXPECT_REF(object_.Get(), 1);

    // Here the store dies while still holding the object, so its destruction has to do the
    // release. This step comes last because it uses up store_.
    ASSERT_HR(store_->SetUnknown(TestKey(4), object_.Get()), S_OK);
    store_ = nullptr;
    EXPECT_REF(object_.Get(), 1);
}

TEST_F(StoredObject, GetUnknownAsksTheStoredObjectForTheInterface) {
    ASSERT_HR(store_->SetUnknown(TestKey(1), object_.Get()), S_OK);
    ComPtr<IMFMediaType> wrong;
    // The stored object is a plain attribute store and does not answer for IMFMediaType. The
    // refusal must leave the output null and the count at 2, for object_ and the store.
    EXPECT_HR(store_->GetUnknown(TestKey(1), IID_IMFMediaType, wrong.PutVoid()), E_NOINTERFACE);
    EXPECT_EQ(wrong.Get(), nullptr);
    EXPECT_REF(object_.Get(), 2);
}

TEST(PropVariant, CopyIsDeepAndClearFreesIt) {
    WCHAR text[] = KEST_WIDE("frames");
    PROPVARIANT source;
    PropVariantInit(&source);
    source.vt = VT_LPWSTR;
    // source borrows an array on the stack and is therefore not cleared: PropVariantClear would
    // try to free it. The same goes for the GUID and the bytes it points to later.
    source.pwszVal = text;
    PROPVARIANT copy;
    ASSERT_HR(PropVariantCopy(&copy, &source), S_OK);
    EXPECT_EQ(copy.vt, VT_LPWSTR);
    EXPECT_NE(copy.pwszVal, text);
    EXPECT_EQ(std::memcmp(copy.pwszVal, text, sizeof(text)), 0);
    EXPECT_HR(PropVariantClear(&copy), S_OK);
    EXPECT_EQ(copy.vt, VT_EMPTY);

    GUID guid = MFMediaType_Video;
    source.vt = VT_CLSID;
    source.puuid = &guid;
    // PropVariantCopy does not free what its target held, so copy has to be cleared before each
    // reuse.
    ASSERT_HR(PropVariantCopy(&copy, &source), S_OK);
    EXPECT_NE(copy.puuid, &guid);
    EXPECT_TRUE(IsEqualGUID(*copy.puuid, guid));
    EXPECT_HR(PropVariantClear(&copy), S_OK);

    BYTE bytes[4] = {1, 2, 3, 4};
    source.vt = VT_VECTOR | VT_UI1;
    source.caub.cElems = 4;
    source.caub.pElems = bytes;
    ASSERT_HR(PropVariantCopy(&copy, &source), S_OK);
    EXPECT_NE(copy.caub.pElems, bytes);
    EXPECT_EQ(copy.caub.cElems, 4u);
    EXPECT_EQ(std::memcmp(copy.caub.pElems, bytes, 4), 0);
    EXPECT_HR(PropVariantClear(&copy), S_OK);
}

TEST(PropVariant, CopyOfAnObjectTakesAReference) {
    ComPtr<IMFAttributes> object;
    ASSERT_HR(MFCreateAttributes(object.Put(), 0), S_OK);
    PROPVARIANT source;
    PropVariantInit(&source);
    source.vt = VT_UNKNOWN;
    // A plain assignment takes no reference, so clearing source would release one it never took.
    // The count of 2 below is object and copy.
    source.punkVal = object.Get();
    PROPVARIANT copy;
    ASSERT_HR(PropVariantCopy(&copy, &source), S_OK);
    EXPECT_REF(object.Get(), 2);
    EXPECT_HR(PropVariantClear(&copy), S_OK);
    EXPECT_REF(object.Get(), 1);
}

TEST(PropVariant, KindsThatDoNotExistAreRefused) {
    PROPVARIANT source;
    PropVariantInit(&source);
    // With an unknown kind the copy cannot tell what to duplicate, nor the clear what to free, so
    // both refuse, each with its own code.
    source.vt = 0x7FFF;
    PROPVARIANT copy;
    EXPECT_HR(PropVariantCopy(&copy, &source), DISP_E_BADVARTYPE);
    EXPECT_HR(PropVariantClear(&source), STG_E_INVALIDPARAMETER);
    EXPECT_HR(PropVariantClear(nullptr), S_OK);
}

}  // namespace
}  // namespace velmora::kest::testing
