/*
 * Reads a media sample's payload under the buffer's lock into a vector the caller owns, which
 * outlives the lock.
 */
#include "tests/black_box/sample_bytes.h"

#include <cstring>

#include "platform/com_ptr.h"

namespace velmora::kest::camera::testing {

HRESULT CopySampleBytes(IMFSample* sample, std::vector<std::uint8_t>& bytes) {
    DWORD count = 0;
    HRESULT hr = sample->GetBufferCount(&count);
    if (FAILED(hr))
        return hr;
    if (count != 1)
        return E_UNEXPECTED;
    ComPtr<IMFMediaBuffer> buffer;
    hr = sample->GetBufferByIndex(0, buffer.Put());
    if (FAILED(hr))
        return hr;
    BYTE* memory = nullptr;
    DWORD length = 0;
    hr = buffer->Lock(&memory, nullptr, &length);
    if (FAILED(hr))
        return hr;
    // assign replaces the old contents, and must run before Unlock ends the right to use memory.
    bytes.assign(memory, memory + length);
    return buffer->Unlock();
}

}  // namespace velmora::kest::camera::testing
