/*
 * Asks POSIX isatty whether standard error is a terminal, for ProgressLine.
 */
#include <unistd.h>

#include "tools/kest_host/progress_line.h"

namespace velmora::kest::camera::host {

bool StandardErrorIsTerminal() {
    return isatty(STDERR_FILENO) == 1;
}

}  // namespace velmora::kest::camera::host
