#pragma once
// A headless stage for the brush tools: one application (and GL context) for
// the process, a phone or tablet device, a session whose working picture is
// given by the test (with its smoothed copies), an off-screen canvas and a
// chrome that does nothing.
#include "common/QBKit/app/QBHeadlessApplication.h"
#include "common/QBKit/input/QBTouch.h"
#include "common/QBKit/testing/QBTestEnvironment.h"
#include "common/QBKit/tools/QBBrushAndEraseFeatureViewController.h"
#include "common/QBKit/texture/QBTexture.h"
#include "common/QBKit/view/QBOffscreenViewHost.h"
#include "apps/Vellora/session/VelloraState.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <functional>
#include <memory>

class QBDevice;

class BrushToolStage : public QBGLTest {
protected:
    using Maker = std::function<std::unique_ptr<QBFeatureViewController>(QBViewHost&)>;

    void SetUp() override;
    void TearDown() override;

    // Installs a phone or tablet device (finger size and idiom), then a
    // session whose working picture is `picture` and a canvas of `view` points.
    void stage(bool tablet, const cv::Mat& picture, QBSize view = {128, 96}, double screenScale = 1);
    // The tool from `make`, loaded and appeared on the canvas.
    std::unique_ptr<QBFeatureViewController> presentTool(const Maker& make);
    // The same for a brush tool; null for another tool.
    std::unique_ptr<QBBrushAndEraseFeatureViewController> present(const Maker& make);
    // One finger stroke through the points (view points), then a frame.
    void stroke(QBBrushAndEraseFeatureViewController& tool, const std::vector<QBPoint>& points);
    void leaveAndReturn();

    QBHeadlessApplication* application = nullptr;  // for the whole process
    std::shared_ptr<VelloraState> state;
    std::unique_ptr<QBOffscreenViewHost> host;
    QBToolChrome chrome;

private:
    void show(QBFeatureViewController& tool);

    std::shared_ptr<QBDevice> previousDevice_;
    bool deviceReplaced_ = false;
};
