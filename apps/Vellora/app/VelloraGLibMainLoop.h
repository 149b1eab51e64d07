#pragma once
// The usage reporting's main loop in the application: the GLib main loop the
// window runs on. Work goes through the default main context; timers are
// GLib timeouts that an invalidation removes.
#include "apps/Vellora/usage/VelloraMainLoop.h"

#include <thread>

class VelloraGLibMainLoop : public VelloraMainLoop {
public:
    // The calling thread is the main thread.
    VelloraGLibMainLoop();

    bool isMainThread() const override;
    void dispatchAsync(std::function<void()> work) override;
    std::shared_ptr<VelloraTimer> scheduleTimer(double seconds, std::function<void()> fire) override;

private:
    std::thread::id mainThread_;
};
