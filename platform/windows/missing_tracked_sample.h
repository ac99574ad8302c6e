#pragma once

// mfplat.dll exports MFCreateTrackedSample, which MinGW's import library lacks; the camera
// binds it at first use (tracked_sample_function.cpp). IMFTrackedSample itself is in evr.h.
STDAPI MFCreateTrackedSample(IMFTrackedSample** ppMFSample);
