#include "platform/portable/mf_media_type.h"
#include "platform/com_object.h"

#include <new>

#include "platform/portable/attribute_store_impl.h"
#include "platform/portable/attributes_snapshot.h"
#include "platform/portable/attributes_values.h"
#include "platform/portable/fault_injection.h"
#include "platform/portable/mf_errors.h"
#include "platform/portable/mf_guids.h"

namespace velmora::kest::portable {
namespace {

// Left out of the format-data comparison, as Windows does: user data has its own flag and
// the frame-rate range only widens what a type accepts.
bool IsIgnoredForFormatData(REFGUID key) {
    return IsEqualGUID(key, MF_MT_USER_DATA) || IsEqualGUID(key, MF_MT_FRAME_RATE_RANGE_MIN) ||
           IsEqualGUID(key, MF_MT_FRAME_RATE_RANGE_MAX);
}

// Absent on both sides counts as equal; present on one side only does not.
bool SameOptionalItem(const AttributeSnapshot& a, const AttributeSnapshot& b, REFGUID key) {
    const PROPVARIANT* left = a.Find(key);
    const PROPVARIANT* right = b.Find(key);
    if (left == nullptr || right == nullptr)
        return left == right;
    return AttributeValuesEqual(*left, *right);
}

// The compared items of the smaller type are all in the larger one, with the same values.
bool SameFormatData(const AttributeSnapshot& a, const AttributeSnapshot& b) {
    auto comparedCount = [](const AttributeSnapshot& snapshot) {
        std::size_t count = 0;
        for (const auto& item : snapshot.Items())
            count += IsIgnoredForFormatData(item.key) ? 0 : 1;
        return count;
    };
    const bool aSmaller = comparedCount(a) <= comparedCount(b);
    const AttributeSnapshot& smaller = aSmaller ? a : b;
    const AttributeSnapshot& larger = aSmaller ? b : a;
    for (const auto& item : smaller.Items()) {
        if (IsIgnoredForFormatData(item.key))
            continue;
        const PROPVARIANT* other = larger.Find(item.key);
        if (other == nullptr || !AttributeValuesEqual(item.value, *other))
            return false;
    }
    return true;
}

class MediaType final
    : public ComObject<MediaType, Implements<AttributeStoreImpl<IMFMediaType>, IID_IUnknown,
                                             IID_IMFAttributes, IID_IMFMediaType>> {
  public:
    HRESULT STDMETHODCALLTYPE GetMajorType(GUID* pguidMajorType) override {
        if (pguidMajorType == nullptr)
            return E_POINTER;
        return GetGUID(MF_MT_MAJOR_TYPE, pguidMajorType);
    }

    // Temporal compression is what the flag of independent samples denies; a type that
    // does not say counts as compressed.
    HRESULT STDMETHODCALLTYPE IsCompressedFormat(BOOL* pfCompressed) override {
        if (pfCompressed == nullptr)
            return E_POINTER;
        UINT32 independent = 0;
        if (FAILED(GetUINT32(MF_MT_ALL_SAMPLES_INDEPENDENT, &independent)))
            independent = 0;
        *pfCompressed = independent == 0;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE IsEqual(IMFMediaType* pIMediaType, DWORD* pdwFlags) override {
        if (HRESULT hr = InjectedFault("IMFMediaType::IsEqual"); FAILED(hr))
            return hr;
        if (pdwFlags == nullptr)
            return E_POINTER;
        *pdwFlags = 0;
        if (pIMediaType == nullptr)
            return E_INVALIDARG;
        AttributeSnapshot ours;
        AttributeSnapshot theirs;
        if (HRESULT hr = ours.Take(this); FAILED(hr))
            return hr;
        if (HRESULT hr = theirs.Take(pIMediaType); FAILED(hr))
            return hr;
        const PROPVARIANT* ourMajor = ours.Find(MF_MT_MAJOR_TYPE);
        const PROPVARIANT* theirMajor = theirs.Find(MF_MT_MAJOR_TYPE);
        // Without a major type on both sides there is no format to compare.
        if (ourMajor == nullptr || theirMajor == nullptr)
            return E_INVALIDARG;

        DWORD flags = 0;
        if (AttributeValuesEqual(*ourMajor, *theirMajor))
            flags |= MF_MEDIATYPE_EQUAL_MAJOR_TYPES;
        if (SameOptionalItem(ours, theirs, MF_MT_SUBTYPE))
            flags |= MF_MEDIATYPE_EQUAL_FORMAT_TYPES;
        if (SameFormatData(ours, theirs))
            flags |= MF_MEDIATYPE_EQUAL_FORMAT_DATA;
        if (SameOptionalItem(ours, theirs, MF_MT_USER_DATA))
            flags |= MF_MEDIATYPE_EQUAL_FORMAT_USER_DATA;
        *pdwFlags = flags;
        constexpr DWORD all = MF_MEDIATYPE_EQUAL_MAJOR_TYPES | MF_MEDIATYPE_EQUAL_FORMAT_TYPES |
                              MF_MEDIATYPE_EQUAL_FORMAT_DATA | MF_MEDIATYPE_EQUAL_FORMAT_USER_DATA;
        return flags == all ? S_OK : S_FALSE;
    }

    // None of the structure representations (AM_MEDIA_TYPE, VIDEOINFOHEADER, MFVIDEOFORMAT)
    // exists in this layer; Windows answers a representation it cannot give this way.
    HRESULT STDMETHODCALLTYPE GetRepresentation(GUID /*guidRepresentation*/,
                                                LPVOID* ppvRepresentation) override {
        if (ppvRepresentation == nullptr)
            return E_POINTER;
        *ppvRepresentation = nullptr;
        return MF_E_UNSUPPORTED_REPRESENTATION;
    }
    HRESULT STDMETHODCALLTYPE FreeRepresentation(GUID /*guidRepresentation*/,
                                                 LPVOID /*pvRepresentation*/) override {
        return MF_E_UNSUPPORTED_REPRESENTATION;
    }

  private:
};

}  // namespace
}  // namespace velmora::kest::portable

extern "C" HRESULT MFCreateMediaType(IMFMediaType** ppMFType) {
    if (ppMFType == nullptr)
        return E_POINTER;
    *ppMFType = nullptr;
    if (HRESULT hr = velmora::kest::portable::InjectedFault("MFCreateMediaType"); FAILED(hr))
        return hr;
    auto* type = new (std::nothrow) velmora::kest::portable::MediaType;
    if (type == nullptr)
        return E_OUTOFMEMORY;
    *ppMFType = type;
    return S_OK;
}
