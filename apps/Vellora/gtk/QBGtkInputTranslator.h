#pragma once
// The toolkit-free half of the canvas's input adapter: one raw pointer, touch,
// scroll or touchpad event, reduced to plain fields, becomes calls on a
// QBTouchSource. The GTK half (QBGtkInputAdapter) only copies fields out of
// GdkEvent; every decision lives here so that it can be checked without a
// display.
#include "common/QBKit/input/QBTouchSource.h"

#include <cstdint>
#include <optional>
#include <vector>

// Maps the platform's event times (milliseconds on a 32-bit clock of the
// display server's choosing) onto the frame clock's seconds.
//
// Events arrive in batches, once per frame, so the time of delivery says
// little about when a finger moved; the spacing of the event times is what
// velocities are made from. The offset between the two clocks is therefore
// learnt once and kept: it is the smallest delivery delay seen so far, which
// can only shrink towards the true one, and a mapped time is never later than
// the moment of delivery.
class QBEventClock {
public:
    // `eventTime` in milliseconds (0: the platform did not say), `now` in seconds
    // of the frame clock. Learns from the event.
    double secondsForEvent(std::uint32_t eventTime, double now);
    // Maps an earlier time of the same clock (a point of the motion history)
    // without learning from it. Only valid after secondsForEvent.
    double secondsForHistory(std::uint32_t historyTime, double eventSeconds, std::uint32_t eventTime) const;

private:
    // Event times unwrapped to 64 bits (the 32-bit clock wraps after 49 days).
    std::int64_t unwrap(std::uint32_t eventTime);

    std::optional<std::uint32_t> lastEventTime_;
    std::int64_t unwrapped_ = 0;
    std::optional<double> offset_;  // seconds: frame-clock time minus event time
};

enum class QBGtkInputKind {
    ButtonPress,
    ButtonRelease,
    Motion,
    TouchBegin,
    TouchUpdate,
    TouchEnd,
    TouchCancel,
    Scroll,
    PinchBegin,
    PinchUpdate,
    PinchEnd,
    PinchCancel,
    GrabBroken,
    Crossing,  // the pointer entered or left: nothing to do but note where it is
};

enum class QBGtkScrollUnit {
    Wheel,    // deltas in wheel clicks (fractions from high-resolution wheels)
    Surface,  // deltas in surface pixels (touchpads, trackpoints)
};

struct QBGtkTimedPosition {
    QBInputPoint position;  // surface coordinates
    std::uint32_t time = 0; // milliseconds, same clock as the event
};

// One event as the platform reports it. Positions are in surface coordinates
// (client-side decorations included), as GtkEventControllerLegacy gives them.
struct QBGtkInputEvent {
    QBGtkInputKind kind = QBGtkInputKind::Motion;
    std::uint32_t time = 0;
    QBInputPoint position;
    bool hasPosition = true;       // scroll events have none: they happen where the pointer last was
    unsigned button = 0;           // 1 primary, 2 middle, 3 secondary
    bool control = false;
    bool shift = false;
    bool pointerEmulated = false;  // a pointer event the platform made up from a touch
    std::uintptr_t sequence = 0;   // touch sequence handle
    std::vector<QBGtkTimedPosition> history;  // motion merged into this event, oldest first

    // Scroll.
    QBInputPoint scrollDelta;      // positive y: towards the bottom of the content
    QBGtkScrollUnit scrollUnit = QBGtkScrollUnit::Wheel;
    bool scrollStop = false;       // the fingers left the touchpad

    // Touchpad pinch.
    double pinchScale = 1.0;       // relative to the start of the pinch
    QBInputPoint pinchDelta;       // how far the fingers' centre moved since the previous event
};

class QBGtkInputTranslator {
public:
    // Touchpad scrolling with ctrl held zooms one wheel step per this many pixels.
    static constexpr double kSurfacePixelsPerWheelStep = 48.0;

    explicit QBGtkInputTranslator(QBTouchSource& source) : source_(source) {}

    // Feeds one event to the touch source. `widgetOrigin` is the canvas's
    // top-left corner in surface coordinates; `now` is the frame clock's time in
    // seconds. Returns whether the event belongs to the canvas (the caller then
    // stops its propagation).
    bool translate(const QBGtkInputEvent& event, QBInputPoint widgetOrigin, double now);

    const QBEventClock& clock() const { return clock_; }

private:
    std::vector<QBTimedPoint> history(const QBGtkInputEvent& event, QBInputPoint widgetOrigin, double eventSeconds) const;
    bool translateScroll(const QBGtkInputEvent& event, QBInputPoint location, double timestamp);
    static std::optional<QBPointerButton> pointerButton(unsigned button);
    static bool movesThePointer(const QBGtkInputEvent& event);

    QBTouchSource& source_;
    QBEventClock clock_;
    QBInputPoint pointer_;     // surface coordinates, from the last event that had a position
    QBInputPoint pinchFocal_;  // widget coordinates, follows the fingers' centre
};
