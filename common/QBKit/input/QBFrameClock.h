#pragma once

#include <cstdint>
#include <functional>

// A display-refresh clock: calls its tick handlers once per frame with the seconds since the
// previous frame and the current time.
class QBFrameClock {
public:
    using TickHandler = std::function<void(double dt, double now)>;
    using HandlerId = std::uint64_t;

    virtual ~QBFrameClock() = default;
    virtual double now() const = 0;
    virtual HandlerId addTickHandler(TickHandler handler) = 0;
    virtual void removeTickHandler(HandlerId id) = 0;
};
