// What a media source tells its client about itself: the presentation descriptor, its
// stream descriptors and each stream's media type handler.
#pragma once

#include "platform/portable/com.h"
#include "platform/portable/mf_attributes.h"

// A forward declaration is enough, since this header only passes pointers to media types.
struct IMFMediaType;

// Lists the formats a stream can deliver and holds the one currently chosen.
struct IMFMediaTypeHandler : public IUnknown {
    // `ppMediaType` may be null when the caller does not want a closest match suggested.
    virtual HRESULT STDMETHODCALLTYPE IsMediaTypeSupported(IMFMediaType* pMediaType,
                                                           IMFMediaType** ppMediaType) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetMediaTypeCount(DWORD* pdwTypeCount) = 0;
    // Valid indexes run from 0 to the count minus one; with 3 types, index 3 is an error.
    virtual HRESULT STDMETHODCALLTYPE GetMediaTypeByIndex(DWORD dwIndex, IMFMediaType** ppType) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetCurrentMediaType(IMFMediaType* pMediaType) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCurrentMediaType(IMFMediaType** ppMediaType) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetMajorType(GUID* pguidMajorType) = 0;
};

// Derives from IMFAttributes, so stream attributes can be read from the descriptor without a
// QueryInterface.
struct IMFStreamDescriptor : public IMFAttributes {
    virtual HRESULT STDMETHODCALLTYPE GetStreamIdentifier(DWORD* pdwStreamIdentifier) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    GetMediaTypeHandler(IMFMediaTypeHandler** ppMediaTypeHandler) = 0;
};

struct IMFPresentationDescriptor : public IMFAttributes {
    virtual HRESULT STDMETHODCALLTYPE GetStreamDescriptorCount(DWORD* pdwDescriptorCount) = 0;
    // Returns the selection state along with the descriptor, because selection belongs to the
    // presentation and not to the stream descriptor.
    virtual HRESULT STDMETHODCALLTYPE GetStreamDescriptorByIndex(
        DWORD dwIndex, BOOL* pfSelected, IMFStreamDescriptor** ppDescriptor) = 0;
    // Takes the position in the descriptor list, not the stream identifier; the two numbers need
    // not agree.
    virtual HRESULT STDMETHODCALLTYPE SelectStream(DWORD dwDescriptorIndex) = 0;
    virtual HRESULT STDMETHODCALLTYPE DeselectStream(DWORD dwDescriptorIndex) = 0;
    // The copy has its own selection, but it is shallow: the stream descriptors are shared with
    // the original.
    virtual HRESULT STDMETHODCALLTYPE
    Clone(IMFPresentationDescriptor** ppPresentationDescriptor) = 0;
};

inline constexpr IID IID_IMFMediaTypeHandler = {
    0xe93dcf6c, 0x4b07, 0x4e1e, {0x81, 0x23, 0xaa, 0x16, 0xed, 0x6e, 0xad, 0xf5}};
inline constexpr IID IID_IMFStreamDescriptor = {
    0x56c03d9c, 0x9dbb, 0x45f5, {0xab, 0x4b, 0xd8, 0x0f, 0x47, 0xc0, 0x59, 0x38}};
inline constexpr IID IID_IMFPresentationDescriptor = {
    0x03cb2711, 0x24d7, 0x4db6, {0xa1, 0x7f, 0xf3, 0xa7, 0xa4, 0x79, 0xa5, 0x36}};

extern "C" {
// `apMediaTypes` must hold `cMediaTypes` pointers.
HRESULT MFCreateStreamDescriptor(DWORD dwStreamIdentifier, DWORD cMediaTypes,
                                 IMFMediaType** apMediaTypes, IMFStreamDescriptor** ppDescriptor);
// `apStreamDescriptors` holds `cStreamDescriptors` pointers, and their order gives the indexes
// that SelectStream and DeselectStream use.
HRESULT MFCreatePresentationDescriptor(DWORD cStreamDescriptors,
                                       IMFStreamDescriptor** apStreamDescriptors,
                                       IMFPresentationDescriptor** ppPresentationDescriptor);
}
