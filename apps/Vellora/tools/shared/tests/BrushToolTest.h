#pragma once
// The checks every brush tool's test makes on the headless stage: the values
// the tool gives the brush-and-erase hooks on a phone or a tablet, what its
// brush buttons paint, and where its smoothed copies come from. Each tool's
// test gives its own cases.
#include "apps/Vellora/tools/shared/tests/BrushToolStage.h"

#include "common/QBKit/painting/QBPainter.h"

#include <string>
#include <vector>

class BrushToolTest : public BrushToolStage {
protected:
    using Intensity = QBPainterIntensity;
    enum Source { Working, FineCopy };

    // What a tool gives its hooks on one device.
    struct OwnValues {
        const char* tool;
        Maker make;
        bool tablet;
        const char* help;
        const std::string* program;
        const std::vector<std::string>* samplers;
        const std::vector<std::string>* uniforms;
        Intensity painter, eraser;
        double sigma;
        double painterFingers, eraserFingers;  // sizes in finger sizes
        Source source;
        bool highBytePrecision, brushControl, staleSmoothCopies;
    };

    // A tool button pressed and the painter intensity it leaves.
    struct ButtonStep {
        const char* button;
        Intensity expected;
    };
    struct ButtonSteps {
        const char* tool;
        Maker make;
        bool tablet;
        std::vector<ButtonStep> steps;
    };

    // A flat picture for the stage.
    static cv::Mat picture() { return cv::Mat(96, 128, CV_8UC4, cv::Scalar(200, 160, 140, 255)); }
    static double finger();
    static void expectIntensity(const Intensity& actual, const Intensity& expected, const char* what);

    // Each stages the device of the case anew.
    void expectOwnValues(const OwnValues& values);
    // Every step starts from a painter intensity of 0.5 in each channel.
    void expectButtonSteps(const ButtonSteps& buttons);
    // The tool binds the session's fine and coarse smoothed copies.
    void expectSessionCopies(const Maker& make);
};
