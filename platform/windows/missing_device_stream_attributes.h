// Attribute keys of camera device streams and sources, and the frame-source kinds, that
// MinGW-w64 10 lacks. The keys are selectany definitions: a newer SDK that also declares
// them only adds a compatible declaration, and no import library has to hold them.
#pragma once

EXTERN_C const GUID DECLSPEC_SELECTANY MF_DEVICESTREAM_STREAM_CATEGORY = {
    0x2939e7b8, 0xa62e, 0x4579, {0xb6, 0x74, 0xd4, 0x07, 0x3d, 0xfa, 0xbb, 0xba}};
EXTERN_C const GUID DECLSPEC_SELECTANY MF_DEVICESTREAM_STREAM_ID = {
    0x11bd5120, 0xd124, 0x446b, {0x88, 0xe6, 0x17, 0x06, 0x02, 0x57, 0xff, 0xf9}};
EXTERN_C const GUID DECLSPEC_SELECTANY MF_DEVICESTREAM_FRAMESERVER_SHARED = {
    0x1cb378e9, 0xb279, 0x41d4, {0xaf, 0x97, 0x34, 0xa2, 0x43, 0xe6, 0x83, 0x20}};
EXTERN_C const GUID DECLSPEC_SELECTANY MF_DEVICESTREAM_ATTRIBUTE_FRAMESOURCE_TYPES = {
    0x17145fd1, 0x1b2b, 0x423c, {0x80, 0x01, 0x2b, 0x68, 0x33, 0xed, 0x35, 0x88}};
EXTERN_C const GUID DECLSPEC_SELECTANY MF_DEVICEMFT_SENSORPROFILE_COLLECTION = {
    0x36ebdc44, 0xb12c, 0x441b, {0x89, 0xf4, 0x08, 0xb2, 0xf4, 0x1a, 0x9c, 0xfc}};

// The SDK declares the frame-source kinds beside the sensor-group interfaces.
#ifndef __IMFSensorGroup_INTERFACE_DEFINED__
enum MFFrameSourceTypes {
    MFFrameSourceTypes_Color = 0x0001,
    MFFrameSourceTypes_Infrared = 0x0002,
    MFFrameSourceTypes_Depth = 0x0004,
    MFFrameSourceTypes_Image = 0x0008,
    MFFrameSourceTypes_Custom = 0x0080,
};
#endif
