#pragma once
// The camera on Linux. Capturing from a live camera is not built yet, so this
// source answers that there is none and the editor says so ("No Camera")
// instead of offering a capture that cannot happen.
#include "apps/Vellora/editor/VelloraViewController.h"

class VelloraLinuxCamera : public VelloraCameraSource {
public:
    bool isCameraAvailable() const override { return false; }
    void presentCamera() override {}
};
