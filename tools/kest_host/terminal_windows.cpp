/*
 * Asks the C runtime about standard error; _isatty promises only nonzero, not 1.
 */
#include <io.h>

#include <cstdio>

#include "tools/kest_host/progress_line.h"

namespace velmora::kest::camera::host {

bool StandardErrorIsTerminal() {
    return _isatty(_fileno(stderr)) != 0;
}

}  // namespace velmora::kest::camera::host
