// kest-feed: publishes a moving test pattern or a still PNG into the Kest Camera frame
// channel at a chosen rate, for a chosen time or until Ctrl-C.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/kest_feed/feed_run.h"

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    return velmora::kest::camera::RunFeed(arguments, stdout, stderr);
}
