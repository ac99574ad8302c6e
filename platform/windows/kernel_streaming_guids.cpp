// Storage for the kernel-streaming GUIDs that ksmedia.h declares: their import libraries
// (ksguid, ksuser) hold far more than the camera needs, so the few used live here.
#include "platform/api.h"

EXTERN_C const GUID PINNAME_VIDEO_CAPTURE = {
    0xfb6c4281, 0x0353, 0x11d1, {0x90, 0x5f, 0x00, 0x00, 0xc0, 0xcc, 0x16, 0xba}};
