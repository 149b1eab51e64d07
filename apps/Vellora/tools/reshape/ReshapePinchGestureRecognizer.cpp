/*
 * Collects the view-point locations of at most the first two touches the recognizer holds, in
 * their iteration order.
 */
#include "apps/Vellora/tools/reshape/ReshapePinchGestureRecognizer.h"

std::vector<QBInputPoint> ReshapePinchGestureRecognizer::fingerLocations() const
{
    std::vector<QBInputPoint> locations;
    for (const auto& [identifier, touch] : touches()) {
        if (locations.size() == 2)
            break;
        locations.push_back(touch.location);
    }
    return locations;
}
