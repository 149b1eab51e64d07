/*
 * Keeps tick handlers in a map under increasing ids, so step() calls them in the order they were
 * added. advance() and runUntil() are loops over step(); skip() moves time without running any
 * frame.
 */
#include "common/QBKit/input/QBVirtualClock.h"

#include <algorithm>
#include <vector>

QBFrameClock::HandlerId QBVirtualClock::addTickHandler(TickHandler handler)
{
    const HandlerId id = nextId_++;
    handlers_[id] = std::move(handler);
    return id;
}

void QBVirtualClock::removeTickHandler(HandlerId id)
{
    handlers_.erase(id);
}

void QBVirtualClock::step()
{
    now_ += frameInterval_;
    // Handlers may add or remove handlers: run the ones present when the frame started.
    std::vector<HandlerId> ids;
    for (const auto& [id, handler] : handlers_) {
        ids.push_back(id);
    }
    for (HandlerId id : ids) {
        auto it = handlers_.find(id);
        if (it != handlers_.end()) {
            // Copied out, so a handler that removes itself is not destroyed while it runs.
            const TickHandler handler = it->second;
            handler(frameInterval_, now_);
        }
    }
}

void QBVirtualClock::advance(double seconds)
{
    const double end = now_ + seconds;
    // The 1e-12 slack absorbs rounding: advancing 0.05 s at 1/60 s still runs three frames before
    // now_ is set to end.
    while (now_ + frameInterval_ <= end + 1e-12) {
        step();
    }
    now_ = std::max(now_, end);
}

bool QBVirtualClock::runUntil(const std::function<bool()>& done, double limit)
{
    const double end = now_ + limit;
    while (!done()) {
        if (now_ >= end) {
            return false;
        }
        step();
    }
    return true;
}
