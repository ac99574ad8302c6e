// The IMFAttributes part of the library's COM objects (sources, streams, the activator and
// the sensor profiles): every method goes to the object's own inner store, unchanged, with
// no lock, until the owner closes the store (a source or stream shut down); from then on
// every method answers MF_E_SHUTDOWN.
#pragma once

#include <atomic>

#include "platform/api.h"
#include "platform/com_ptr.h"

namespace velmora::kest {

// T is IMFAttributes or IMFActivate; the owner's COM base answers IUnknown once for all its
// interfaces, and the owner creates innerStore before anyone outside the library can reach it.
template <class T>
class AttributeStore : public T {
  public:
    // What the owner's QueryInterface hands out for this part (platform/com_object.h).
    using Interface = T;

    // The flag is read before the inner store is touched. Once closed, the call leaves pValue
    // unwritten, so callers must check the result before they read or clear it.
    HRESULT STDMETHODCALLTYPE GetItem(REFGUID guidKey, PROPVARIANT* pValue) override {
        return IsClosed() ? MF_E_SHUTDOWN : innerStore_->GetItem(guidKey, pValue);
    }

    HRESULT STDMETHODCALLTYPE GetItemType(REFGUID guidKey, MF_ATTRIBUTE_TYPE* pType) override {
        return IsClosed() ? MF_E_SHUTDOWN : innerStore_->GetItemType(guidKey, pType);
    }

    // A closed store answers with a failure and leaves pbResult alone, so a caller can tell it
    // from a comparison that found a difference.
    HRESULT STDMETHODCALLTYPE CompareItem(REFGUID guidKey, REFPROPVARIANT Value,
                                          BOOL* pbResult) override {
        return IsClosed() ? MF_E_SHUTDOWN : innerStore_->CompareItem(guidKey, Value, pbResult);
    }

    // Only this object's flag is tested. When pTheirs is another such store, its own methods apply
    // its own flag.
    HRESULT STDMETHODCALLTYPE Compare(IMFAttributes* pTheirs, MF_ATTRIBUTES_MATCH_TYPE MatchType,
                                      BOOL* pbResult) override {
        return IsClosed() ? MF_E_SHUTDOWN : innerStore_->Compare(pTheirs, MatchType, pbResult);
    }

    // A missing key gives MF_E_ATTRIBUTENOTFOUND from the inner store, a different code from the
    // closed answer, so a caller that falls back to a default for missing keys does not mistake a
    // shutdown for one.
    HRESULT STDMETHODCALLTYPE GetUINT32(REFGUID guidKey, UINT32* punValue) override {
        return IsClosed() ? MF_E_SHUTDOWN : innerStore_->GetUINT32(guidKey, punValue);
    }

    HRESULT STDMETHODCALLTYPE GetUINT64(REFGUID guidKey, UINT64* punValue) override {
        return IsClosed() ? MF_E_SHUTDOWN : innerStore_->GetUINT64(guidKey, punValue);
    }

    HRESULT STDMETHODCALLTYPE GetDouble(REFGUID guidKey, double* pfValue) override {
        return IsClosed() ? MF_E_SHUTDOWN : innerStore_->GetDouble(guidKey, pfValue);
    }

    HRESULT STDMETHODCALLTYPE GetGUID(REFGUID guidKey, GUID* pguidValue) override {
        return IsClosed() ? MF_E_SHUTDOWN : innerStore_->GetGUID(guidKey, pguidValue);
    }

    // The length leaves out the terminating null: a string of 5 characters needs a buffer of 6 in
    // GetString. The two calls are separate, so the string may change or the store may close
    // between them.
    HRESULT STDMETHODCALLTYPE GetStringLength(REFGUID guidKey, UINT32* pcchLength) override {
        return IsClosed() ? MF_E_SHUTDOWN : innerStore_->GetStringLength(guidKey, pcchLength);
    }

    HRESULT STDMETHODCALLTYPE GetString(REFGUID guidKey, LPWSTR pwszValue, UINT32 cchBufSize,
                                        UINT32* pcchLength) override {
        return IsClosed() ? MF_E_SHUTDOWN
                          : innerStore_->GetString(guidKey, pwszValue, cchBufSize, pcchLength);
    }

    // On success the caller owns the string and frees it with CoTaskMemFree. A closed store
    // allocates nothing and leaves ppwszValue unwritten, so there is nothing to free.
    HRESULT STDMETHODCALLTYPE GetAllocatedString(REFGUID guidKey, LPWSTR* ppwszValue,
                                                 UINT32* pcchLength) override {
        return IsClosed() ? MF_E_SHUTDOWN
                          : innerStore_->GetAllocatedString(guidKey, ppwszValue, pcchLength);
    }

    HRESULT STDMETHODCALLTYPE GetBlobSize(REFGUID guidKey, UINT32* pcbBlobSize) override {
        return IsClosed() ? MF_E_SHUTDOWN : innerStore_->GetBlobSize(guidKey, pcbBlobSize);
    }

    HRESULT STDMETHODCALLTYPE GetBlob(REFGUID guidKey, UINT8* pBuf, UINT32 cbBufSize,
                                      UINT32* pcbBlobSize) override {
        return IsClosed() ? MF_E_SHUTDOWN
                          : innerStore_->GetBlob(guidKey, pBuf, cbBufSize, pcbBlobSize);
    }

    // Ownership is as for GetAllocatedString: the caller frees the block with CoTaskMemFree, and
    // only after success.
    HRESULT STDMETHODCALLTYPE GetAllocatedBlob(REFGUID guidKey, UINT8** ppBuf,
                                               UINT32* pcbSize) override {
        return IsClosed() ? MF_E_SHUTDOWN : innerStore_->GetAllocatedBlob(guidKey, ppBuf, pcbSize);
    }

    // On success the caller gets a reference of its own, which stays valid after the store closes
    // and must be released.
    HRESULT STDMETHODCALLTYPE GetUnknown(REFGUID guidKey, REFIID riid, LPVOID* ppv) override {
        return IsClosed() ? MF_E_SHUTDOWN : innerStore_->GetUnknown(guidKey, riid, ppv);
    }

    // Closing freezes the contents rather than clearing them: a refused write leaves the inner
    // store as it was, still holding its items.
    HRESULT STDMETHODCALLTYPE SetItem(REFGUID guidKey, REFPROPVARIANT Value) override {
        return IsClosed() ? MF_E_SHUTDOWN : innerStore_->SetItem(guidKey, Value);
    }

    HRESULT STDMETHODCALLTYPE DeleteItem(REFGUID guidKey) override {
        return IsClosed() ? MF_E_SHUTDOWN : innerStore_->DeleteItem(guidKey);
    }

    // Empties the inner store but keeps the store itself and its open state, so later writes still
    // work.
    HRESULT STDMETHODCALLTYPE DeleteAllItems() override {
        return IsClosed() ? MF_E_SHUTDOWN : innerStore_->DeleteAllItems();
    }

    HRESULT STDMETHODCALLTYPE SetUINT32(REFGUID guidKey, UINT32 unValue) override {
        return IsClosed() ? MF_E_SHUTDOWN : innerStore_->SetUINT32(guidKey, unValue);
    }

    HRESULT STDMETHODCALLTYPE SetUINT64(REFGUID guidKey, UINT64 unValue) override {
        return IsClosed() ? MF_E_SHUTDOWN : innerStore_->SetUINT64(guidKey, unValue);
    }

    HRESULT STDMETHODCALLTYPE SetDouble(REFGUID guidKey, double fValue) override {
        return IsClosed() ? MF_E_SHUTDOWN : innerStore_->SetDouble(guidKey, fValue);
    }

    HRESULT STDMETHODCALLTYPE SetGUID(REFGUID guidKey, REFGUID guidValue) override {
        return IsClosed() ? MF_E_SHUTDOWN : innerStore_->SetGUID(guidKey, guidValue);
    }

    HRESULT STDMETHODCALLTYPE SetString(REFGUID guidKey, LPCWSTR wszValue) override {
        return IsClosed() ? MF_E_SHUTDOWN : innerStore_->SetString(guidKey, wszValue);
    }

    HRESULT STDMETHODCALLTYPE SetBlob(REFGUID guidKey, const UINT8* pBuf,
                                      UINT32 cbBufSize) override {
        return IsClosed() ? MF_E_SHUTDOWN : innerStore_->SetBlob(guidKey, pBuf, cbBufSize);
    }

    // The inner store holds a reference to pUnknown until the item is replaced or deleted or the
    // store itself goes. CloseStore does not drop it, so an object that refers back to the owner
    // would keep both alive.
    HRESULT STDMETHODCALLTYPE SetUnknown(REFGUID guidKey, IUnknown* pUnknown) override {
        return IsClosed() ? MF_E_SHUTDOWN : innerStore_->SetUnknown(guidKey, pUnknown);
    }

    // Lets a caller keep other threads out of the inner store over several calls. It does not hold
    // off CloseStore, which takes no lock, so a later call in the sequence can still answer
    // MF_E_SHUTDOWN.
    HRESULT STDMETHODCALLTYPE LockStore() override {
        return IsClosed() ? MF_E_SHUTDOWN : innerStore_->LockStore();
    }

    HRESULT STDMETHODCALLTYPE UnlockStore() override {
        return IsClosed() ? MF_E_SHUTDOWN : innerStore_->UnlockStore();
    }

    // The count is true only for the moment of the call. To walk the items with GetItemByIndex,
    // take LockStore first, or another thread may add or delete items in between.
    HRESULT STDMETHODCALLTYPE GetCount(UINT32* pcItems) override {
        return IsClosed() ? MF_E_SHUTDOWN : innerStore_->GetCount(pcItems);
    }

    // Indexes run from 0 to the count less one, and an item's index may change when the store is
    // written to, so keep the key, not the index.
    HRESULT STDMETHODCALLTYPE GetItemByIndex(UINT32 unIndex, GUID* pguidKey,
                                             PROPVARIANT* pValue) override {
        return IsClosed() ? MF_E_SHUTDOWN : innerStore_->GetItemByIndex(unIndex, pguidKey, pValue);
    }

    // What pDest held before is deleted, not merged with the copied items.
    HRESULT STDMETHODCALLTYPE CopyAllItems(IMFAttributes* pDest) override {
        return IsClosed() ? MF_E_SHUTDOWN : innerStore_->CopyAllItems(pDest);
    }

  protected:
    // Makes no inner store: the owner has to fill innerStore_ itself, since the methods use it
    // without a null check while the store is open.
    AttributeStore() = default;
    // Not virtual: owners are destroyed only through their own Release, as their own class.
    ~AttributeStore() = default;
    // A copy would share the inner store but have a flag of its own, so closing one object would
    // leave the other open.
    AttributeStore(const AttributeStore&) = delete;
    AttributeStore& operator=(const AttributeStore&) = delete;

    // Every later call answers MF_E_SHUTDOWN; a call already under way finishes as it began.
    void CloseStore() { closed_.store(true); }

    // Released last of all the owner's references: base parts outlive the owner's members.
    ComPtr<IMFAttributes> innerStore_;

  private:
    // Each method asks once, at its start, which is why a close does not interrupt a call that has
    // passed this test.
    bool IsClosed() const { return closed_.load(); }

    // Goes from false to true once and is never set back. It is atomic because calls may come on
    // one thread while the owner shuts down on another, with no lock between them.
    std::atomic<bool> closed_{false};
};

}  // namespace velmora::kest
