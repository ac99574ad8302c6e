// The IMFAttributes part of a portable Media Foundation object. `Base` is the object's
// interface (IMFAttributes or one derived from it: IMFMediaType, IMFMediaEvent, IMFSample,
// descriptors, ...); the object itself implements the three IUnknown methods and whatever
// `Base` adds after the 30 attribute methods.
#pragma once

#include "platform/portable/attributes_list.h"
#include "platform/portable/mf_attributes.h"

namespace velmora::kest::portable {

// Gives a COM object the whole IMFAttributes surface by forwarding each attribute call, arguments
// unchanged, to one AttributeList member and returning its HRESULT as is. The class sits between
// `Base` and the concrete object, so the attribute methods are overridden here while the IUnknown
// methods are left to the object. Locking, type checks and copying happen in the list. A derived
// object reads its own items through Attributes(), which reaches the same list and lock that
// outside callers use.
template <class Base>
class AttributeStoreImpl : public Base {
  public:
    // What the object's QueryInterface hands out for this part (platform/com_object.h).
    using Interface = Base;

    // A null `pValue` is allowed and turns the call into a test for the key; otherwise the caller
    // gets its own copy and must clear it with PropVariantClear.
    HRESULT STDMETHODCALLTYPE GetItem(REFGUID guidKey, PROPVARIANT* pValue) override {
        return attributes_.GetItem(guidKey, pValue);
    }
    HRESULT STDMETHODCALLTYPE GetItemType(REFGUID guidKey, MF_ATTRIBUTE_TYPE* pType) override {
        return attributes_.GetItemType(guidKey, pType);
    }
    // An absent key is an answer, not an error: the call succeeds with `*pbResult` set to FALSE.
    HRESULT STDMETHODCALLTYPE CompareItem(REFGUID guidKey, REFPROPVARIANT Value,
                                          BOOL* pbResult) override {
        return attributes_.CompareItem(guidKey, Value, pbResult);
    }
    // `pTheirs` is reached only through IMFAttributes calls, so it can be a store of another
    // class; the match type is read with this object's items as "ours".
    HRESULT STDMETHODCALLTYPE Compare(IMFAttributes* pTheirs, MF_ATTRIBUTES_MATCH_TYPE MatchType,
                                      BOOL* pbResult) override {
        return attributes_.Compare(pTheirs, MatchType, pbResult);
    }
    HRESULT STDMETHODCALLTYPE GetUINT32(REFGUID guidKey, UINT32* punValue) override {
        return attributes_.GetUINT32(guidKey, punValue);
    }
    HRESULT STDMETHODCALLTYPE GetUINT64(REFGUID guidKey, UINT64* punValue) override {
        return attributes_.GetUINT64(guidKey, punValue);
    }
    HRESULT STDMETHODCALLTYPE GetDouble(REFGUID guidKey, double* pfValue) override {
        return attributes_.GetDouble(guidKey, pfValue);
    }
    HRESULT STDMETHODCALLTYPE GetGUID(REFGUID guidKey, GUID* pguidValue) override {
        return attributes_.GetGUID(guidKey, pguidValue);
    }
    HRESULT STDMETHODCALLTYPE GetStringLength(REFGUID guidKey, UINT32* pcchLength) override {
        return attributes_.GetStringLength(guidKey, pcchLength);
    }
    // `cchBufSize` counts characters with the terminator, while `*pcchLength` comes back without
    // it, so a text of 3 characters needs a buffer of 4.
    HRESULT STDMETHODCALLTYPE GetString(REFGUID guidKey, LPWSTR pwszValue, UINT32 cchBufSize,
                                        UINT32* pcchLength) override {
        return attributes_.GetString(guidKey, pwszValue, cchBufSize, pcchLength);
    }
    HRESULT STDMETHODCALLTYPE GetAllocatedString(REFGUID guidKey, LPWSTR* ppwszValue,
                                                 UINT32* pcchLength) override {
        return attributes_.GetAllocatedString(guidKey, ppwszValue, pcchLength);
    }
    HRESULT STDMETHODCALLTYPE GetBlobSize(REFGUID guidKey, UINT32* pcbBlobSize) override {
        return attributes_.GetBlobSize(guidKey, pcbBlobSize);
    }
    HRESULT STDMETHODCALLTYPE GetBlob(REFGUID guidKey, UINT8* pBuf, UINT32 cbBufSize,
                                      UINT32* pcbBlobSize) override {
        return attributes_.GetBlob(guidKey, pBuf, cbBufSize, pcbBlobSize);
    }
    HRESULT STDMETHODCALLTYPE GetAllocatedBlob(REFGUID guidKey, UINT8** ppBuf,
                                               UINT32* pcbSize) override {
        return attributes_.GetAllocatedBlob(guidKey, ppBuf, pcbSize);
    }
    // A successful call hands the caller a reference to release, obtained by QueryInterface on the
    // stored object.
    HRESULT STDMETHODCALLTYPE GetUnknown(REFGUID guidKey, REFIID riid, LPVOID* ppv) override {
        return attributes_.GetUnknown(guidKey, riid, ppv);
    }
    HRESULT STDMETHODCALLTYPE SetItem(REFGUID guidKey, REFPROPVARIANT Value) override {
        return attributes_.SetItem(guidKey, Value);
    }
    HRESULT STDMETHODCALLTYPE DeleteItem(REFGUID guidKey) override {
        return attributes_.DeleteItem(guidKey);
    }
    HRESULT STDMETHODCALLTYPE DeleteAllItems() override { return attributes_.DeleteAllItems(); }
    HRESULT STDMETHODCALLTYPE SetUINT32(REFGUID guidKey, UINT32 unValue) override {
        return attributes_.SetUINT32(guidKey, unValue);
    }
    HRESULT STDMETHODCALLTYPE SetUINT64(REFGUID guidKey, UINT64 unValue) override {
        return attributes_.SetUINT64(guidKey, unValue);
    }
    HRESULT STDMETHODCALLTYPE SetDouble(REFGUID guidKey, double fValue) override {
        return attributes_.SetDouble(guidKey, fValue);
    }
    HRESULT STDMETHODCALLTYPE SetGUID(REFGUID guidKey, REFGUID guidValue) override {
        return attributes_.SetGUID(guidKey, guidValue);
    }
    HRESULT STDMETHODCALLTYPE SetString(REFGUID guidKey, LPCWSTR wszValue) override {
        return attributes_.SetString(guidKey, wszValue);
    }
    HRESULT STDMETHODCALLTYPE SetBlob(REFGUID guidKey, const UINT8* pBuf,
                                      UINT32 cbBufSize) override {
        return attributes_.SetBlob(guidKey, pBuf, cbBufSize);
    }
    HRESULT STDMETHODCALLTYPE SetUnknown(REFGUID guidKey, IUnknown* pUnknown) override {
        return attributes_.SetUnknown(guidKey, pUnknown);
    }
    // Takes a lock that outlives the call, so the caller must pair each success with an
    // UnlockStore.
    HRESULT STDMETHODCALLTYPE LockStore() override { return attributes_.LockStore(); }
    HRESULT STDMETHODCALLTYPE UnlockStore() override { return attributes_.UnlockStore(); }
    HRESULT STDMETHODCALLTYPE GetCount(UINT32* pcItems) override {
        return attributes_.GetCount(pcItems);
    }
    HRESULT STDMETHODCALLTYPE GetItemByIndex(UINT32 unIndex, GUID* pguidKey,
                                             PROPVARIANT* pValue) override {
        return attributes_.GetItemByIndex(unIndex, pguidKey, pValue);
    }
    // Replaces what `pDest` held rather than merging into it, since the list empties the
    // destination first.
    HRESULT STDMETHODCALLTYPE CopyAllItems(IMFAttributes* pDest) override {
        return attributes_.CopyAllItems(pDest);
    }

  protected:
    // Protected, so the class can only exist as the base of a concrete object that supplies the
    // missing methods.
    AttributeStoreImpl() = default;
    // Objects are destroyed only by their own Release, as their own class.
    ~AttributeStoreImpl() = default;
    // Copying is ruled out because the list owns the memory and references inside its items and
    // cannot be copied either.
    AttributeStoreImpl(const AttributeStoreImpl&) = delete;
    AttributeStoreImpl& operator=(const AttributeStoreImpl&) = delete;

    // The object's own reach into its items, e.g. to hold the store still while it reads
    // several of them (LockStore/UnlockStore of the list nest with the caller's).
    AttributeList& Attributes() { return attributes_; }

  private:
    // Destroyed with the object, and its destructor then releases the values still stored.
    AttributeList attributes_;
};

}  // namespace velmora::kest::portable
