#pragma once
// Puts the photograph before and after retouching side by side in one
// picture, chosen by the settings' "BeforeAfterComposer.ClassName" (see
// QBExportSettings::registerBeforeAfterComposerClass).
#include <opencv2/core/mat.hpp>

class QBExportBeforeAfterComposer {
public:
    virtual ~QBExportBeforeAfterComposer() = default;

    // The composed picture, its longer side at most maximalDimensionSize
    // pixels (QBExportSettings::beforeAfterImageMaximalDimensionSize).
    virtual cv::Mat beforeAfterImage(const cv::Mat& before, const cv::Mat& after, double maximalDimensionSize) = 0;
};
