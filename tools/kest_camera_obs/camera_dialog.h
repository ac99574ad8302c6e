// The Tools menu's "Kest Camera": a dialog that chooses the camera (1 to 8), starts and stops
// the output into it and says how it goes. The frontend API has no dialog of its own, but it
// opens any source's properties: the dialog is the properties of a private source that holds
// the choice and shows nothing.
#pragma once

#include <obs.h>

#include <string>
#include <utility>

namespace velmora::kest::camera::obs {

class CameraDialog {
  public:
    CameraDialog() = default;
    CameraDialog(const CameraDialog&) = delete;
    CameraDialog& operator=(const CameraDialog&) = delete;
    ~CameraDialog() { Release(); }

    // The source's type; once, at the module's load.
    static void RegisterSource();
    // The camera last chosen, kept in the module's settings file, becomes the choice.
    static void LoadChoice();

    // Shows the dialog through the frontend.
    void Open();
    // Starts the output into the chosen camera, or stops it; false when the start was refused
    // (Status() then says why).
    bool Toggle();
    // What the dialog shows under the button.
    std::string Status() const;
    bool Running() const;
    bool Refused() const { return !refusal_.empty(); }
    // Stops the output and lets go of it and the source, before OBS shuts down.
    void Release();

    obs_source_t* Source();

  private:
    obs_output_t* output_ = nullptr;
    obs_source_t* source_ = nullptr;
    std::string refusal_;
};

// The module's one dialog.
CameraDialog& TheCameraDialog();

}  // namespace velmora::kest::camera::obs
