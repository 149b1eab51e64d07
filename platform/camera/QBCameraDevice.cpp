/*
 * Picks a camera's still format from the GStreamer caps it advertises. The largest helper reduces
 * each raw-video or JPEG structure's width and height to their maxima, and the structure with the
 * most pixels fills stillCaps, stillSize and stillIsJPEG.
 */
#include "platform/camera/QBCameraDevice.h"

#include <gst/gst.h>

#include <string_view>

namespace {

// The largest value of an integer field, whether fixed, a range or a list.
int largest(const GstStructure* structure, const char* field)
{
    const GValue* value = gst_structure_get_value(structure, field);
    if (!value)
        return 0;
    if (G_VALUE_HOLDS_INT(value))
        return g_value_get_int(value);
    if (GST_VALUE_HOLDS_INT_RANGE(value))
        return gst_value_get_int_range_max(value);
    // Entries in a list that are not integers are skipped. An empty list gives 0, which the caller
    // treats as no size.
    if (GST_VALUE_HOLDS_LIST(value)) {
        int best = 0;
        for (guint i = 0; i < gst_value_list_get_size(value); ++i) {
            const GValue* item = gst_value_list_get_value(value, i);
            if (G_VALUE_HOLDS_INT(item))
                best = std::max(best, g_value_get_int(item));
        }
        return best;
    }
    return 0;
}

}  // namespace

bool QBCameraDevice::chooseStillFormat(const GstCaps* caps)
{
    if (!caps || gst_caps_is_any(caps))
        return false;
    long long bestArea = 0;
    for (guint i = 0; i < gst_caps_get_size(caps); ++i) {
        const GstStructure* structure = gst_caps_get_structure(caps, i);
        const std::string_view media = gst_structure_get_name(structure);
        const bool jpeg = media == "image/jpeg";
        if (!jpeg && media != "video/x-raw")
            continue;
        const int width = largest(structure, "width");
        const int height = largest(structure, "height");
        // The area is computed in long long so that two large int dimensions cannot overflow.
        const long long area = static_cast<long long>(width) * height;
        // Example: raw 1280 × 720 followed by JPEG 1280 × 720 has equal areas, so the JPEG is
        // skipped and raw stays. A later JPEG at 1920 × 1080 is larger and replaces it. A
        // structure missing width or height has area 0 and is ignored.
        if (area <= 0 || area < bestArea || (area == bestArea && jpeg))
            continue;
        bestArea = area;
        stillSize = {width, height};
        stillIsJPEG = jpeg;
        stillCaps = std::string(media) + ",width=" + std::to_string(width) + ",height=" + std::to_string(height);
    }
    return bestArea > 0;
}
