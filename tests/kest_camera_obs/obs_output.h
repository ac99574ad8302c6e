// A libobs output made and owned by a test, and the program video a case of the tests runs.
#pragma once

#include <obs.h>

#include <cstdint>
#include <ostream>

#include "tests/kest_camera_obs/obs_session.h"

namespace velmora::kest::camera::testing {

// An output of `id`, its settings naming `camera` (0: none).
inline obs_output_t* MakeOutput(const char* id, std::uint32_t camera) {
    obs_data_t* settings = obs_data_create();
    if (camera != 0)
        obs_data_set_int(settings, "camera", camera);
    obs_output_t* output = obs_output_create(id, "test output", settings, nullptr);
    obs_data_release(settings);
    return output;
}

// Stops the output if it runs, then lets go of it.
struct OutputOwner {
    obs_output_t* output;
    ~OutputOwner() {
        if (obs_output_active(output))
            obs_output_stop(output);
        obs_output_release(output);
    }
};

// One case: OBS's program video, published into `camera`.
struct ProgramCase {
    const char* name;
    ProgramVideo video;
    std::uint32_t camera;
};

inline void PrintTo(const ProgramCase& c, std::ostream* out) {
    *out << c.name;
}

}  // namespace velmora::kest::camera::testing
