#pragma once
// The device's position, for the metadata of camera photographs, from the
// GeoClue2 service on the system bus. Asking never blocks: every D-Bus call is
// asynchronous, and when no position has come within the timeout the request
// is given up (no service, no permission, no fix). Once a position has come,
// later ones replace it until the object is destroyed, which stops the
// GeoClue client.
//
// Main thread: the answers come on the GLib main loop of the creating thread.
#include "platform/camera/QBImageLocation.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QBLocationServices {
public:
    enum class Status { Waiting, Located, Unavailable };
    static constexpr unsigned kDefaultTimeoutMilliseconds = 8000;

    // `desktopId` names the application to GeoClue (its desktop file's name
    // without ".desktop"). `systemBus` false uses the session bus (tests run
    // their own service there).
    explicit QBLocationServices(std::string desktopId, unsigned timeoutMilliseconds = kDefaultTimeoutMilliseconds,
        bool systemBus = true);
    ~QBLocationServices();
    QBLocationServices(const QBLocationServices&) = delete;
    QBLocationServices& operator=(const QBLocationServices&) = delete;

    Status status() const;
    std::optional<QBLocationFix> location() const;
    // Runs after every change of status or position.
    void setChangeHandler(std::function<void()> handler);

private:
    struct Request;
    std::shared_ptr<Request> request_;
};
