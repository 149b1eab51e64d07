#pragma once
// One camera the machine offers: what to call it, which way it faces, and
// the GStreamer source that reads it, with the format that gives its largest
// pictures.
#include <opencv2/core.hpp>

#include <string>

typedef struct _GstCaps GstCaps;

enum class QBCameraPosition { Unspecified, Back, Front };

struct QBCameraDevice {
    std::string name;  // the device's own name ("Integrated Camera")
    QBCameraPosition position = QBCameraPosition::Unspecified;
    // A pipeline fragment that produces the camera's video
    // ("v4l2src device=/dev/video0", "pipewiresrc fd=12").
    std::string source;
    // The caps of the format with the most pixels ("image/jpeg,width=2592,
    // height=1944"); empty: whatever the source negotiates.
    std::string stillCaps;
    cv::Size stillSize;  // its size; empty when unknown
    bool stillIsJPEG = false;

    // Chooses the format with the most pixels among raw video and JPEG
    // (a range counts at its maximum); on a tie raw video wins, it needs no
    // decoding. Fills stillCaps, stillSize and stillIsJPEG; false when the
    // caps offer neither.
    bool chooseStillFormat(const GstCaps* caps);
};
