#pragma once

#include "common/QBKit/input/QBFrameClock.h"

#include <functional>
#include <map>

// A frame clock whose time only moves when told to: tests advance it frame by frame and get the
// same result on every run, however slow the machine.
class QBVirtualClock : public QBFrameClock {
public:
    explicit QBVirtualClock(double start = 0.0, double frameInterval = 1.0 / 60.0)
        : now_(start), frameInterval_(frameInterval) {}

    double now() const override { return now_; }
    HandlerId addTickHandler(TickHandler handler) override;
    void removeTickHandler(HandlerId id) override;

    double frameInterval() const { return frameInterval_; }
    void setFrameInterval(double seconds) { frameInterval_ = seconds; }

    // Moves time by `seconds` without running frames (time passing between input events).
    void skip(double seconds) { now_ += seconds; }
    // Runs one frame.
    void step();
    // Runs frames until `seconds` have passed.
    void advance(double seconds);
    // Runs frames until `done()` holds or `limit` seconds have passed; returns whether it held.
    bool runUntil(const std::function<bool()>& done, double limit);

private:
    double now_;
    double frameInterval_;
    HandlerId nextId_ = 1;
    std::map<HandlerId, TickHandler> handlers_;
};
