// A C++ producer built from the release's SDK alone, on the wrapper. It prints one result's
// message; the rest is on a path the test never takes, so that linking must resolve it all.
#include <chrono>
#include <cstdio>
#include <vector>

#include "producer/producer_client.h"

int main(int argc, char**) {
    using velmora::kest::camera::ProducerClient;
    if (argc > 1) {
        std::vector<unsigned char> frame(KEST_PRODUCER_FRAME_BYTES);
        ProducerClient producer;
        bool alive = false;
        producer.Open();
        producer.Publish(frame.data(), frame.size(), 1);
        producer.ConsumerAlive(std::chrono::milliseconds(500), alive);
        producer.WaitForConsumer(std::chrono::milliseconds(500), std::chrono::seconds(10));
    }
    std::printf("%s\n", ProducerClient::Message(KEST_PRODUCER_FOREIGN_LAYOUT));
    return 0;
}
