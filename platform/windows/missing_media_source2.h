// The interface identifier of IMFMediaSource2, which a camera source is asked for and does not
// implement. MinGW-w64 10 lacks it; the interface itself is never used here.
#pragma once

#ifndef __IMFMediaSource2_INTERFACE_DEFINED__
EXTERN_C const IID DECLSPEC_SELECTANY IID_IMFMediaSource2 = {
    0xfbb03414, 0xd13b, 0x4786, {0x83, 0x19, 0x5a, 0xc5, 0x1f, 0xc0, 0xa1, 0x36}};
#endif
