// A fuzz target's own checks: a failed one reports where and aborts, which libFuzzer keeps
// as a crash with the input that caused it.
#pragma once

#include <cstdio>
#include <cstdlib>

#define KEST_FUZZ_CHECK(condition)                                                             \
    do {                                                                                       \
        if (!(condition)) {                                                                    \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                      \
        }                                                                                      \
    } while (0)
