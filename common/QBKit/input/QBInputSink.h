#pragma once

#include "common/QBKit/input/QBIndirectEvent.h"
#include "common/QBKit/input/QBTouchEvent.h"

// Receiver of the events a touch source produces.
class QBInputSink {
public:
    virtual ~QBInputSink() = default;
    virtual void handleTouchEvent(const QBTouchEvent& event) = 0;
    virtual void handleIndirectEvent(const QBIndirectEvent& event) = 0;
};
