// A loadable library that is not the camera: it has one of the four entry points only, so
// the host must refuse it by the first one it lacks.
#include "platform/api.h"
#include "platform/export.h"

extern "C" KEST_EXPORT HRESULT STDAPICALLTYPE DllCanUnloadNow() {
    return S_OK;
}
