/*
 * Test doubles that capture what touch code emits so tests can assert on it afterwards.
 * QBRecordingSink keeps each touch and indirect event in arrival order. QBRecordingDelegate
 * flattens each delegate call into one Entry per touch, tagged with the phase of the callback that
 * ran, and offers count, location and completeness queries over that log.
 */
#pragma once

#include "common/QBKit/input/QBInputSink.h"
#include "common/QBKit/input/QBTouchDelegate.h"

#include <cstdint>
#include <vector>

// Records every event a touch source produces.
struct QBRecordingSink : QBInputSink {
    std::vector<QBTouchEvent> touchEvents;
    std::vector<QBIndirectEvent> indirectEvents;

    void handleTouchEvent(const QBTouchEvent& event) override { touchEvents.push_back(event); }
    void handleIndirectEvent(const QBIndirectEvent& event) override { indirectEvents.push_back(event); }
};

// Records what reaches a touch delegate, one entry per touch and call.
struct QBRecordingDelegate : QBTouchDelegate {
    struct Entry {
        QBTouchPhase phase;
        std::uint64_t identifier;
        QBInputPoint location;
    };
    std::vector<Entry> entries;

    // Fans one call out into one entry per touch, so a touchesEnded call carrying two touches adds
    // two Ended entries.
    void record(QBTouchPhase phase, const std::vector<QBTouch>& touches)
    {
        for (const QBTouch& t : touches) {
            entries.push_back({phase, t.identifier, t.location});
        }
    }
    void touchesBegan(const std::vector<QBTouch>& t, const QBTouchEvent&) override { record(QBTouchPhase::Began, t); }
    void touchesMoved(const std::vector<QBTouch>& t, const QBTouchEvent&) override { record(QBTouchPhase::Moved, t); }
    void touchesEnded(const std::vector<QBTouch>& t, const QBTouchEvent&) override { record(QBTouchPhase::Ended, t); }
    void touchesCancelled(const std::vector<QBTouch>& t, const QBTouchEvent&) override
    {
        record(QBTouchPhase::Cancelled, t);
    }

    // Counts entries, not calls: two touches ending in a single touchesEnded call give 2.
    std::size_t count(QBTouchPhase phase) const
    {
        std::size_t n = 0;
        for (const Entry& e : entries) {
            n += e.phase == phase ? 1 : 0;
        }
        return n;
    }
    std::vector<QBInputPoint> locations(QBTouchPhase phase) const
    {
        std::vector<QBInputPoint> result;
        for (const Entry& e : entries) {
            if (e.phase == phase) {
                result.push_back(e.location);
            }
        }
        return result;
    }
    // Every touch that began here also finished here, exactly once.
    bool everyTouchFinishedOnce() const
    {
        // Checks each Began entry against the whole log. An empty log, or one without Began
        // entries, returns true.
        for (const Entry& began : entries) {
            if (began.phase != QBTouchPhase::Began) {
                continue;
            }
            int finishes = 0;
            for (const Entry& e : entries) {
                if (e.identifier == began.identifier
                    && (e.phase == QBTouchPhase::Ended || e.phase == QBTouchPhase::Cancelled)) {
                    ++finishes;
                }
            }
            // Zero finishes (still down) fails, and so does two, which also happens when one
            // identifier begins and finishes twice, since both Began entries see both finishes.
            if (finishes != 1) {
                return false;
            }
        }
        return true;
    }
};
