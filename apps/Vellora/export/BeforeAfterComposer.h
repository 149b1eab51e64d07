#pragma once
// The before/after picture offered for sharing: the photograph as imported
// and as retouched, side by side (portrait or square photographs) or stacked
// (landscape), each framed by a soft shadow on a patterned background and
// captioned in its bottom-right corner (see BeforeAfterLayout for the
// measures).
//
// It keeps no state: every call draws on a Cairo surface of its own and
// reads its artwork afresh, so it may run on any thread, several at once.
#include "apps/Vellora/export/BeforeAfterLayout.h"
#include "common/QBExport/QBExportBeforeAfterComposer.h"

#include <cairo.h>

class BeforeAfterComposer : public QBExportBeforeAfterComposer {
public:
    // The name the export settings give under "BeforeAfterComposer.ClassName".
    static constexpr const char* kClassName = "BeforeAfterComposer";
    // Makes the class known to the export settings; call before they load.
    static void registerClass();

    // `before` and `after` are R G B A (or R G B, or grey) pictures; `after`
    // is drawn at the size of `before` (it may be of another resolution), cut
    // to the before picture's shape if it has another. The
    // result is R G B A, its longer side at most maximalDimensionSize. Empty,
    // with an error logged, when either picture is empty or of another type,
    // the limit is below one pixel, or the result cannot be allocated.
    cv::Mat beforeAfterImage(const cv::Mat& before, const cv::Mat& after, double maximalDimensionSize) override;

    // Adds `rect` to the current path, traced against the direction of
    // cairo_rectangle, so that under the non-zero rule it is a hole in a
    // rectangle around it.
    static void addRectToPath(cairo_t* context, const QBRect& rect);
};
