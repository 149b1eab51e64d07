#pragma once

#include "common/QBKit/input/QBTouchEvent.h"

#include <vector>

// Receives the touches that navigation gestures leave to the content (a tool's strokes, taps,
// drags). Each call carries the touches that entered that phase and the whole event.
// Every delivered Began is eventually followed by Ended or Cancelled for the same touch.
class QBTouchDelegate {
public:
    virtual ~QBTouchDelegate() = default;
    virtual void touchesBegan(const std::vector<QBTouch>& touches, const QBTouchEvent& event) {}
    virtual void touchesMoved(const std::vector<QBTouch>& touches, const QBTouchEvent& event) {}
    virtual void touchesEnded(const std::vector<QBTouch>& touches, const QBTouchEvent& event) {}
    virtual void touchesCancelled(const std::vector<QBTouch>& touches, const QBTouchEvent& event) {}
};
