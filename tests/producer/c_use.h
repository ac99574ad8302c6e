/* The C use of the SDK, compiled as C: declared for the C++ test that runs it. */
#ifndef KEST_TESTS_PRODUCER_SDK_C_USE_H
#define KEST_TESTS_PRODUCER_SDK_C_USE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The stamp and fill byte of the one picture the C use publishes. */
#define KEST_C_USE_STAMP 0x0123456789ABCDEFull
#define KEST_C_USE_FILL 0xC3

/* Calls every function of kest_producer.h against an existing channel that no consumer
 * reads. 0 on success; otherwise 1 and a description in `failure`. */
int kest_c_use_run(char* failure, size_t failure_size);

#ifdef __cplusplus
}
#endif

#endif
