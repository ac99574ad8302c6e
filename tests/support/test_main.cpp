// The main of every test program. On Windows, Media Foundation is started once before
// anything else, as the Frame Server does in real use.
#include <gtest/gtest.h>

#include "platform/api.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
#ifdef _WIN32
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    MFStartup(MF_VERSION, MFSTARTUP_NOSOCKET);
#endif
    int result = RUN_ALL_TESTS();
#ifdef _WIN32
    MFShutdown();
    CoUninitialize();
#endif
    return result;
}
