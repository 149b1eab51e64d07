#pragma once
// Patch on a headless canvas as large as its picture (zoom 1: view points
// are content points and texels), and the demonstration portrait its seam is
// measured on.
#include "apps/Vellora/tools/VelloraToolTable.h"
#include "apps/Vellora/tools/patch/PatchRenderer.h"
#include "apps/Vellora/tools/patch/PatchViewController.h"
#include "apps/Vellora/tools/shared/tests/BrushToolStage.h"
#include "common/QBKit/input/QBTouchSource.h"
#include "common/QBKit/testing/QBTestEnvironment.h"
#include "common/QBKit/texture/QBTexture.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

class PatchStage : public BrushToolStage {
protected:
    std::unique_ptr<PatchViewController> presentPatch(const cv::Mat& picture, QBSize view = {0, 0})
    {
        if (view.width <= 0)
            view = {static_cast<double>(picture.cols), static_cast<double>(picture.rows)};
        stage(false, picture, view);
        auto tool = presentTool(VelloraToolTable::entry(VelloraFeaturePatch).make);
        auto* patch = dynamic_cast<PatchViewController*>(tool.get());
        if (!patch)
            return nullptr;
        tool.release();
        return std::unique_ptr<PatchViewController>(patch);
    }

    // The tool's picture with every applied patch.
    static cv::Mat applied(PatchViewController& tool) { return tool.renderer()->currentTexture()->matrix(); }

    // What the canvas shows now (the patch being placed included).
    cv::Mat shown(PatchViewController& tool)
    {
        host->renderNow();
        return tool.qbView()->contentTexture()->matrix().clone();
    }

    // One finger (or the mouse) through the points (view points), a frame after each event.
    void drag(PatchViewController& tool, const std::vector<QBPoint>& points)
    {
        QBTouchSource touches(*tool.qbView());
        now += 1;
        touches.touchBegin(1, {points.front().x, points.front().y}, now);
        for (std::size_t i = 1; i < points.size(); ++i) {
            now += 0.016;
            touches.touchUpdate(1, {points[i].x, points[i].y}, now);
            touches.flush();
            host->renderIfRequested();
        }
        touches.touchEnd(1, {points.back().x, points.back().y}, now + 0.016);
        host->renderIfRequested();
    }
    static std::vector<QBPoint> line(QBPoint from, QBPoint to, int steps = 8)
    {
        std::vector<QBPoint> points;
        for (int i = 0; i <= steps; ++i)
            points.push_back({from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps});
        return points;
    }

    // The grey portrait of the demonstration photographs, RGBA.
    static cv::Mat portrait()
    {
        const cv::Mat bgr = cv::imread((QBTestResourceDirectory() / "demo" / "demo-photo-2.jpg").string());
        cv::Mat rgba;
        if (!bgr.empty())
            cv::cvtColor(bgr, rgba, cv::COLOR_BGR2RGBA);
        return rgba;
    }

    double now = 10;
};
