// Storage for IID_IMFTrackedSample, which evr.h declares but no MinGW import library holds.
#include "platform/api.h"

EXTERN_C const IID IID_IMFTrackedSample = {
    0x245bf8e9, 0x0755, 0x40f7, {0x88, 0xa5, 0xae, 0x0f, 0x18, 0xd5, 0x5e, 0x17}};
