#pragma once
// The desktop's camera portal (org.freedesktop.portal.Camera on the session
// bus): in a sandbox, and on desktops that route cameras through PipeWire,
// the way to a camera is to ask the portal, which asks the user, and then to
// read the camera over the PipeWire connection it hands out.
//
// Asynchronous throughout; answers come on the GLib main loop of the creating
// thread, never after the object is destroyed.
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QBCameraPortal {
public:
    static constexpr unsigned kProbeTimeoutMilliseconds = 1500;

    QBCameraPortal();
    ~QBCameraPortal();  // closes the PipeWire connection it opened
    QBCameraPortal(const QBCameraPortal&) = delete;
    QBCameraPortal& operator=(const QBCameraPortal&) = delete;

    // Starts asking whether a portal runs and sees a camera. Until it has
    // answered, cameraPresent() is nothing; no portal (or no answer within
    // the timeout) is false.
    void probe(std::function<void(bool present)> answered = {});
    std::optional<bool> cameraPresent() const;

    // Asks for access, then opens the PipeWire connection: `done` gets its
    // file descriptor (owned by this object), or -1 and the reason.
    void open(std::function<void(int fd, const std::string& error)> done);

private:
    struct Calls;
    std::shared_ptr<Calls> calls_;
};
