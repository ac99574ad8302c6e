// The IMFAttributes part of a sensor profile: every call goes to an attribute store made by
// MFCreateAttributes, so the profile builds against the platform's API on both targets.
#pragma once

#include "platform/api.h"
#include "platform/com_ptr.h"

namespace velmora::kest::portable {

// Implements IMFAttributes by passing each call, its arguments and its result unchanged to an
// inner store, so null arguments, missing keys and wrong types are judged there. The methods of
// IUnknown are left to the deriving class: a QueryInterface made through this interface must reach
// the whole profile, never the inner store, or COM identity would break. The deriving class has to
// run CreateStore successfully first, since no method here checks for a missing store.
class SensorProfileAttributes : public IMFAttributes {
  public:
    HRESULT STDMETHODCALLTYPE GetItem(REFGUID k, PROPVARIANT* v) override {
        return store_->GetItem(k, v);
    }
    HRESULT STDMETHODCALLTYPE GetItemType(REFGUID k, MF_ATTRIBUTE_TYPE* t) override {
        return store_->GetItemType(k, t);
    }
    HRESULT STDMETHODCALLTYPE CompareItem(REFGUID k, REFPROPVARIANT v, BOOL* r) override {
        return store_->CompareItem(k, v, r);
    }
    // The inner store is the left side of the comparison, and the other object is passed on as it
    // came.
    HRESULT STDMETHODCALLTYPE Compare(IMFAttributes* o, MF_ATTRIBUTES_MATCH_TYPE m,
                                      BOOL* r) override {
        return store_->Compare(o, m, r);
    }
    // Typed getters do not convert: a value set with SetUINT64 is not readable here, even when it
    // would fit in 32 bits.
    HRESULT STDMETHODCALLTYPE GetUINT32(REFGUID k, UINT32* v) override {
        return store_->GetUINT32(k, v);
    }
    HRESULT STDMETHODCALLTYPE GetUINT64(REFGUID k, UINT64* v) override {
        return store_->GetUINT64(k, v);
    }
    HRESULT STDMETHODCALLTYPE GetDouble(REFGUID k, double* v) override {
        return store_->GetDouble(k, v);
    }
    HRESULT STDMETHODCALLTYPE GetGUID(REFGUID k, GUID* v) override { return store_->GetGUID(k, v); }
    HRESULT STDMETHODCALLTYPE GetStringLength(REFGUID k, UINT32* n) override {
        return store_->GetStringLength(k, n);
    }
    HRESULT STDMETHODCALLTYPE GetString(REFGUID k, LPWSTR b, UINT32 c, UINT32* n) override {
        return store_->GetString(k, b, c, n);
    }
    // The store allocates the text and the caller frees it with CoTaskMemFree; GetString fills a
    // buffer the caller already has.
    HRESULT STDMETHODCALLTYPE GetAllocatedString(REFGUID k, LPWSTR* s, UINT32* n) override {
        return store_->GetAllocatedString(k, s, n);
    }
    HRESULT STDMETHODCALLTYPE GetBlobSize(REFGUID k, UINT32* n) override {
        return store_->GetBlobSize(k, n);
    }
    HRESULT STDMETHODCALLTYPE GetBlob(REFGUID k, UINT8* b, UINT32 c, UINT32* n) override {
        return store_->GetBlob(k, b, c, n);
    }
    HRESULT STDMETHODCALLTYPE GetAllocatedBlob(REFGUID k, UINT8** b, UINT32* n) override {
        return store_->GetAllocatedBlob(k, b, n);
    }
    HRESULT STDMETHODCALLTYPE GetUnknown(REFGUID k, REFIID i, LPVOID* p) override {
        return store_->GetUnknown(k, i, p);
    }
    HRESULT STDMETHODCALLTYPE SetItem(REFGUID k, REFPROPVARIANT v) override {
        return store_->SetItem(k, v);
    }
    HRESULT STDMETHODCALLTYPE DeleteItem(REFGUID k) override { return store_->DeleteItem(k); }
    // Clears the attributes only; whatever else the deriving class holds is not reached from here.
    HRESULT STDMETHODCALLTYPE DeleteAllItems() override { return store_->DeleteAllItems(); }
    HRESULT STDMETHODCALLTYPE SetUINT32(REFGUID k, UINT32 v) override {
        return store_->SetUINT32(k, v);
    }
    HRESULT STDMETHODCALLTYPE SetUINT64(REFGUID k, UINT64 v) override {
        return store_->SetUINT64(k, v);
    }
    HRESULT STDMETHODCALLTYPE SetDouble(REFGUID k, double v) override {
        return store_->SetDouble(k, v);
    }
    HRESULT STDMETHODCALLTYPE SetGUID(REFGUID k, REFGUID v) override {
        return store_->SetGUID(k, v);
    }
    HRESULT STDMETHODCALLTYPE SetString(REFGUID k, LPCWSTR v) override {
        return store_->SetString(k, v);
    }
    HRESULT STDMETHODCALLTYPE SetBlob(REFGUID k, const UINT8* b, UINT32 n) override {
        return store_->SetBlob(k, b, n);
    }
    // The store keeps a reference to the object. A profile placed in its own attributes would
    // therefore keep itself alive until that item is deleted.
    HRESULT STDMETHODCALLTYPE SetUnknown(REFGUID k, IUnknown* u) override {
        return store_->SetUnknown(k, u);
    }
    // Locks the inner store alone, so it gives no protection to other state of the deriving class.
    // Each successful call needs a matching UnlockStore.
    HRESULT STDMETHODCALLTYPE LockStore() override { return store_->LockStore(); }
    HRESULT STDMETHODCALLTYPE UnlockStore() override { return store_->UnlockStore(); }
    HRESULT STDMETHODCALLTYPE GetCount(UINT32* n) override { return store_->GetCount(n); }
    // Indexes can shift when another thread adds or deletes items, so a walk from 0 to GetCount
    // should run between LockStore and UnlockStore.
    HRESULT STDMETHODCALLTYPE GetItemByIndex(UINT32 i, GUID* k, PROPVARIANT* v) override {
        return store_->GetItemByIndex(i, k, v);
    }
    // The items go from the inner store to the destination, so the destination receives attributes
    // only and nothing else of the profile.
    HRESULT STDMETHODCALLTYPE CopyAllItems(IMFAttributes* d) override {
        return store_->CopyAllItems(d);
    }

  protected:
    SensorProfileAttributes() = default;
    // Protected and not virtual: the object cannot be deleted through this type, only by the
    // deriving class that counts its references.
    ~SensorProfileAttributes() = default;

    // Run once before the profile is handed out; every forwarded call relies on it.
    HRESULT CreateStore() { return MFCreateAttributes(store_.Put(), 0); }

  private:
    // Null until CreateStore fills it. The profile holds this reference for its whole life and
    // does not hand the pointer out.
    ComPtr<IMFAttributes> store_;
};

}  // namespace velmora::kest::portable
