#include "apps/Vellora/gtk/QBGtkInputTranslator.h"

#include <algorithm>

namespace {

// A mapped time this far behind the moment of delivery means the two clocks no
// longer agree (the display server restarted its clock, or the learnt offset
// came from a bogus event): learn again from scratch.
constexpr double kStaleAfterSeconds = 10.0;

}  // namespace

std::int64_t QBEventClock::unwrap(std::uint32_t eventTime)
{
    if (lastEventTime_)
        unwrapped_ += static_cast<std::int32_t>(eventTime - *lastEventTime_);
    else
        unwrapped_ = eventTime;
    lastEventTime_ = eventTime;
    return unwrapped_;
}

double QBEventClock::secondsForEvent(std::uint32_t eventTime, double now)
{
    if (eventTime == 0)
        return now;
    const double eventSeconds = static_cast<double>(unwrap(eventTime)) / 1000.0;
    const double delay = now - eventSeconds;
    if (!offset_ || delay < *offset_ || now - (eventSeconds + *offset_) > kStaleAfterSeconds)
        offset_ = delay;
    return eventSeconds + *offset_;
}

double QBEventClock::secondsForHistory(std::uint32_t historyTime, double eventSeconds, std::uint32_t eventTime) const
{
    if (historyTime == 0 || eventTime == 0)
        return eventSeconds;
    // Never after the event that carries it, whatever the platform says.
    const double before = std::max(0.0, static_cast<double>(static_cast<std::int32_t>(eventTime - historyTime)) / 1000.0);
    return eventSeconds - before;
}

std::optional<QBPointerButton> QBGtkInputTranslator::pointerButton(unsigned button)
{
    switch (button) {
    case 1: return QBPointerButton::Primary;
    case 2: return QBPointerButton::Middle;
    case 3: return QBPointerButton::Secondary;
    default: return std::nullopt;  // back, forward and the like are not gestures on the picture
    }
}

bool QBGtkInputTranslator::movesThePointer(const QBGtkInputEvent& event)
{
    switch (event.kind) {
    case QBGtkInputKind::ButtonPress:
    case QBGtkInputKind::ButtonRelease:
    case QBGtkInputKind::Motion:
    case QBGtkInputKind::Crossing:
    case QBGtkInputKind::PinchBegin:
    case QBGtkInputKind::PinchUpdate:
        return !event.pointerEmulated;
    default:
        return false;  // fingers on a touch screen are not the pointer
    }
}

std::vector<QBTimedPoint> QBGtkInputTranslator::history(const QBGtkInputEvent& event, QBInputPoint widgetOrigin,
    double eventSeconds) const
{
    std::vector<QBTimedPoint> points;
    points.reserve(event.history.size());
    for (const QBGtkTimedPosition& past : event.history)
        points.push_back({past.position - widgetOrigin, clock_.secondsForHistory(past.time, eventSeconds, event.time)});
    return points;
}

bool QBGtkInputTranslator::translate(const QBGtkInputEvent& event, QBInputPoint widgetOrigin, double now)
{
    const double timestamp = clock_.secondsForEvent(event.time, now);
    if (event.hasPosition && movesThePointer(event))
        pointer_ = event.position;
    const QBInputPoint location = (event.hasPosition ? event.position : pointer_) - widgetOrigin;

    switch (event.kind) {
    case QBGtkInputKind::ButtonPress:
    case QBGtkInputKind::ButtonRelease: {
        // A touch screen also produces pointer events for its first finger; the
        // touch sequence already carries that finger.
        if (event.pointerEmulated)
            return false;
        const auto button = pointerButton(event.button);
        if (!button)
            return false;
        if (event.kind == QBGtkInputKind::ButtonPress)
            source_.pointerPress(*button, location, timestamp);
        else
            source_.pointerRelease(*button, location, timestamp);
        return true;
    }
    case QBGtkInputKind::Motion: {
        if (event.pointerEmulated)
            return false;
        const auto past = history(event, widgetOrigin, timestamp);
        source_.pointerMotion(location, timestamp, past);
        return true;
    }
    case QBGtkInputKind::TouchBegin:
        source_.touchBegin(event.sequence, location, timestamp);
        return true;
    case QBGtkInputKind::TouchUpdate: {
        const auto past = history(event, widgetOrigin, timestamp);
        source_.touchUpdate(event.sequence, location, timestamp, past);
        return true;
    }
    case QBGtkInputKind::TouchEnd:
        source_.touchEnd(event.sequence, location, timestamp);
        return true;
    case QBGtkInputKind::TouchCancel:
        source_.touchCancel(event.sequence, timestamp);
        return true;
    case QBGtkInputKind::Scroll:
        return translateScroll(event, location, timestamp);
    case QBGtkInputKind::PinchBegin:
        pinchFocal_ = location + event.pinchDelta;
        source_.pinchBegin(pinchFocal_, timestamp);
        return true;
    case QBGtkInputKind::PinchUpdate:
        // The pointer stays put during a touchpad pinch; the fingers' centre
        // moves by the deltas, and the picture follows it.
        pinchFocal_ += event.pinchDelta;
        source_.pinchUpdate(event.pinchScale, pinchFocal_, timestamp);
        return true;
    case QBGtkInputKind::PinchEnd:
        source_.pinchEnd(timestamp);
        return true;
    case QBGtkInputKind::PinchCancel:
        source_.pinchCancel(timestamp);
        return true;
    case QBGtkInputKind::GrabBroken:
        source_.cancelAll(timestamp);
        return false;
    case QBGtkInputKind::Crossing:
        return false;
    }
    return false;
}

bool QBGtkInputTranslator::translateScroll(const QBGtkInputEvent& event, QBInputPoint location, double timestamp)
{
    QBInputPoint delta = event.scrollDelta;
    if (event.control) {
        // Ctrl+wheel zooms about the pointer, like a pinch there.
        if (event.scrollStop || delta.y == 0.0)
            return true;
        const double steps = event.scrollUnit == QBGtkScrollUnit::Wheel ? delta.y
                                                                        : delta.y / kSurfacePixelsPerWheelStep;
        source_.zoomBy(source_.zoomFactorForWheelSteps(steps), location, timestamp);
        return true;
    }
    if (event.scrollUnit == QBGtkScrollUnit::Surface) {
        if (delta.x != 0.0 || delta.y != 0.0)
            source_.scrollBy(delta, location, timestamp);
        if (event.scrollStop)
            source_.scrollEnd(timestamp);
        return true;
    }
    // A plain wheel turns vertically; with shift it scrolls sideways.
    if (event.shift && delta.x == 0.0)
        delta = {delta.y, 0.0};
    if (delta.x != 0.0 || delta.y != 0.0)
        source_.scrollSteps(delta, location, timestamp);
    return true;
}
