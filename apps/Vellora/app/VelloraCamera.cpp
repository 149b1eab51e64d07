/*
 * Acts as the editor's camera source on Linux. The constructor probes the camera portal only when
 * the environment asks for automatic choice. presentCamera builds one camera screen whose handlers
 * route captures, failures, cancels and location toggles back here, and gives it cameras either
 * straight from the catalogue or after the portal opens asynchronously. Captured frames become
 * photographs, stamped with a position when one is known, and are passed to the editor through
 * `editor_`. The shared `alive_` flag lets the delayed portal callback notice that this object is
 * gone.
 */
#include "apps/Vellora/app/VelloraCamera.h"

#include "common/QBKit/base/QBFormat.h"
#include "apps/Vellora/app/VelloraApplication.h"
#include "apps/Vellora/app/VelloraCameraCapture.h"
#include "apps/Vellora/app/VelloraCameraScreen.h"
#include "apps/Vellora/strings/VelloraStrings.h"
#include "platform/camera/QBCameraCatalogue.h"
#include "platform/camera/QBCameraPortal.h"
#include "platform/camera/QBLocationServices.h"
#include "platform/storage/QBUserDefaults.h"

#include <ctime>

// `alive_` exists only so a weak pointer to it can be handed to asynchronous callbacks.
VelloraLinuxCamera::VelloraLinuxCamera(GtkWindow* parent, EditorAccess editor)
    : parent_(parent), editor_(std::move(editor)), alive_(std::make_shared<bool>(true))
{
    // Whether a portal offers a camera is asked once, ahead of the first use.
    if (QBCameraCatalogue::choiceFromEnvironment() == QBCameraCatalogue::Choice::Automatic) {
        portal_ = std::make_unique<QBCameraPortal>();
        portal_->probe();
    }
}

VelloraLinuxCamera::~VelloraLinuxCamera()
{
    *alive_ = false;
}

bool VelloraLinuxCamera::savesLocation()
{
    const auto value = QBUserDefaults::standardUserDefaults().objectForKey(kSavesLocationKey);
    // A missing or non-boolean stored value counts as on, so the location is saved unless the user
    // turned it off.
    return !value || !value->is_boolean() || value->get<bool>();
}

void VelloraLinuxCamera::setSavesLocation(bool on)
{
    auto& defaults = QBUserDefaults::standardUserDefaults();
    defaults.setObject(on, kSavesLocationKey);
    // Written out at once so the choice survives even if the application does not exit normally.
    defaults.synchronize();
}

bool VelloraLinuxCamera::isCameraAvailable() const
{
    // Test and failing choices report a camera without looking at any hardware; None reports none.
    switch (QBCameraCatalogue::choiceFromEnvironment()) {
    case QBCameraCatalogue::Choice::Test:
    case QBCameraCatalogue::Choice::Failing:
        return true;
    case QBCameraCatalogue::Choice::None:
        return false;
    case QBCameraCatalogue::Choice::Automatic:
        break;
    }
    // An unknown portal answer counts as no camera, and the device list decides.
    if (portal_ && portal_->cameraPresent().value_or(false))
        return true;
    return !QBCameraCatalogue::videoDevices().empty();
}

void VelloraLinuxCamera::presentCamera()
{
    // Only one camera screen is shown at a time.
    if (screen_)
        return;
    // The position lookup starts when the screen opens, so a fix may already be there when the
    // shutter is pressed.
    if (savesLocation())
        location_ = std::make_unique<QBLocationServices>(VelloraApplication::kApplicationId);
    VelloraCameraScreen::Handlers handlers;
    handlers.captured = [this](cv::Mat rgba, const QBCameraDevice& camera) { captured(std::move(rgba), camera.name); };
    handlers.failed = [this](const std::string& reason) { failed(reason); };
    handlers.cancelled = [this] { editor_([](VelloraViewController& editor) { editor.cameraCancelled(); }); };
    handlers.locationToggled = [this](bool on) {
        setSavesLocation(on);
        if (!on)
            location_.reset();
        else if (!location_)
            location_ = std::make_unique<QBLocationServices>(VelloraApplication::kApplicationId);
    };
    screen_ = std::make_unique<VelloraCameraScreen>(parent_, std::move(handlers), savesLocation());
    screen_->present();

    const bool throughPortal = portal_ && portal_->cameraPresent().value_or(false);
    if (!throughPortal) {
        screen_->setCameras(QBCameraCatalogue::devices());
        return;
    }
    // In a sandbox the user is asked first; the screen waits with its status.
    portal_->open([this, alive = std::weak_ptr<bool>(alive_)](int fd, const std::string& error) {
        // The result is dropped when this object was destroyed or the screen was dismissed before
        // the portal answered.
        if (alive.expired() || !screen_)
            return;
        if (fd < 0)
            failed(error);
        else
            screen_->setCameras({QBCameraCatalogue::portalDevice(fd)});
    });
}

void VelloraLinuxCamera::dismissCamera()
{
    // Location lookup stops even when no screen is shown.
    location_.reset();
    if (!screen_)
        return;
    // The screen may be the one calling (its handler led here): it is hidden
    // now and destroyed from the main loop.
    screen_->hide();
    // Ownership is released so the screen is not deleted inside its own handler; the idle callback
    // deletes it once the main loop is back.
    auto* retired = screen_.release();
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer screen) -> gboolean {
            delete static_cast<VelloraCameraScreen*>(screen);
            return G_SOURCE_REMOVE;
        },
        retired, nullptr);
}

void VelloraLinuxCamera::captured(cv::Mat rgba, const std::string& cameraName)
{
    std::optional<QBLocationFix> position;
    // The preference is checked again, so turning location off while the screen is up keeps the
    // position out.
    if (location_ && savesLocation())
        position = location_->location();
    auto photo = VelloraCameraCapture::photo(std::move(rgba), cameraName, std::time(nullptr), position);
    editor_([&photo](VelloraViewController& editor) { editor.loadImageFromCameraPicker(std::move(photo)); });
}

void VelloraLinuxCamera::failed(const std::string& reason)
{
    // An empty reason gives the message without a parenthesis.
    const std::string message = reason.empty()
        ? std::string(_("The camera stopped before the photograph was taken."))
        : QBFormat(_("The camera stopped before the photograph was taken (%s)."), reason.c_str());
    editor_([&message](VelloraViewController& editor) { editor.cameraCaptureFailed(message); });
}
