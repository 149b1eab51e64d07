/*
 * Query helpers over one event's `touches`, each a linear scan in stored order.
 * touchWithIdentifier returns a pointer into the vector, or null when no touch has that
 * identifier. The pointer is valid only while the event lives and its vector is unchanged.
 */
#include "common/QBKit/input/QBTouchEvent.h"

#include <algorithm>

std::vector<QBTouch> QBTouchEvent::touchesWithPhase(QBTouchPhase phase) const
{
    std::vector<QBTouch> result;
    std::copy_if(touches.begin(), touches.end(), std::back_inserter(result),
                 [phase](const QBTouch& t) { return t.phase == phase; });
    return result;
}

bool QBTouchEvent::hasPhase(QBTouchPhase phase) const
{
    return std::any_of(touches.begin(), touches.end(), [phase](const QBTouch& t) { return t.phase == phase; });
}

const QBTouch* QBTouchEvent::touchWithIdentifier(std::uint64_t identifier) const
{
    auto it = std::find_if(touches.begin(), touches.end(),
                           [identifier](const QBTouch& t) { return t.identifier == identifier; });
    return it == touches.end() ? nullptr : &*it;
}

std::size_t QBTouchEvent::activeTouchCount() const
{
    return static_cast<std::size_t>(
        std::count_if(touches.begin(), touches.end(), [](const QBTouch& t) { return t.isActive(); }));
}
