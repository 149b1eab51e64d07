#pragma once
// The camera on Linux: the editor's camera source. It finds the cameras (the
// desktop's camera portal where one runs, the video4linux devices otherwise,
// or the test cameras the <PREFIX>_CAMERA environment setting asks for),
// shows the camera screen, and hands the photograph, a failure or a cancel
// to the editor. While the screen is up it asks GeoClue for the position, so
// a photograph is stamped with it when it has come in time (never waiting
// for it); the screen's location switch turns that off, and the choice is
// kept in the user defaults ("camera.savesLocation").
#include "apps/Vellora/editor/VelloraViewController.h"

#include <gtk/gtk.h>

#include <functional>
#include <memory>

class QBCameraPortal;
class QBLocationServices;
class VelloraCameraScreen;

class VelloraLinuxCamera : public VelloraCameraSource {
public:
    static constexpr const char* kSavesLocationKey = "camera.savesLocation";

    // Runs `work` with the editor (and its GL context current).
    using EditorAccess = std::function<void(const std::function<void(VelloraViewController&)>& work)>;

    VelloraLinuxCamera(GtkWindow* parent, EditorAccess editor);
    ~VelloraLinuxCamera() override;

    bool isCameraAvailable() const override;
    void presentCamera() override;
    void dismissCamera() override;

    // The screen while it is shown (tests).
    VelloraCameraScreen* screen() const { return screen_.get(); }

    static bool savesLocation();
    static void setSavesLocation(bool on);

private:
    void captured(cv::Mat rgba, const std::string& cameraName);
    void failed(const std::string& reason);

    GtkWindow* parent_;
    EditorAccess editor_;
    std::unique_ptr<QBCameraPortal> portal_;
    std::unique_ptr<QBLocationServices> location_;
    std::unique_ptr<VelloraCameraScreen> screen_;
    std::shared_ptr<bool> alive_;
};
