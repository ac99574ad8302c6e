// IMFMediaType: an attribute store that describes one format.
#pragma once

#include "platform/portable/mf_attributes.h"

// Separate bits that IsEqual combines. Two types that differ in nothing but their user data give
// 0x1 | 0x2 | 0x4 = 0x7.
constexpr DWORD MF_MEDIATYPE_EQUAL_MAJOR_TYPES = 0x00000001;
constexpr DWORD MF_MEDIATYPE_EQUAL_FORMAT_TYPES = 0x00000002;
constexpr DWORD MF_MEDIATYPE_EQUAL_FORMAT_DATA = 0x00000004;
constexpr DWORD MF_MEDIATYPE_EQUAL_FORMAT_USER_DATA = 0x00000008;

struct IMFMediaType : public IMFAttributes {
    virtual HRESULT STDMETHODCALLTYPE GetMajorType(GUID* pguidMajorType) = 0;
    // Answers from the independent-samples attribute; TRUE when that is missing or zero.
    virtual HRESULT STDMETHODCALLTYPE IsCompressedFormat(BOOL* pfCompressed) = 0;
    // S_OK needs all four bits. A partial match returns S_FALSE, which SUCCEEDED also accepts, so
    // callers have to look at the flags.
    virtual HRESULT STDMETHODCALLTYPE IsEqual(IMFMediaType* pIMediaType, DWORD* pdwFlags) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetRepresentation(GUID guidRepresentation,
                                                        LPVOID* ppvRepresentation) = 0;
    // Has nothing to free here, as GetRepresentation hands out no representation.
    virtual HRESULT STDMETHODCALLTYPE FreeRepresentation(GUID guidRepresentation,
                                                         LPVOID pvRepresentation) = 0;
};

inline constexpr IID IID_IMFMediaType = {
    0x44ae0fa8, 0xea31, 0x4109, {0x8d, 0x2e, 0x4c, 0xae, 0x49, 0x97, 0xc5, 0x55}};

// Representations Windows can give of a media type; this layer gives none of them.
inline constexpr GUID AM_MEDIA_TYPE_REPRESENTATION = {
    0xe2e42ad2, 0x132c, 0x491e, {0xa2, 0x68, 0x3c, 0x7c, 0x2d, 0xca, 0x18, 0x1f}};
inline constexpr GUID FORMAT_MFVideoFormat = {
    0xaed4ab2d, 0x7326, 0x43cb, {0x94, 0x64, 0xc8, 0x79, 0xca, 0xb9, 0xc4, 0x3d}};

extern "C" {
HRESULT MFCreateMediaType(IMFMediaType** ppMFType);
}
