#pragma once
// A brush tool's effect program on the demonstration portrait: the picture
// and a copy of it as it was, the smoothed copies the program reads, one
// draw of the program inside a painted mask, and the check that nothing
// changed where the mask is empty. The regions below are the portrait's.
#include "apps/Vellora/tools/shared/tests/BrushEffectHarness.h"

#include "common/QBKit/rendering/QBShader.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <functional>
#include <memory>
#include <string>

class BrushEffectTest : public QBGLTest {
protected:
    static constexpr int kSide = 512;
    static inline const cv::Size kSize {kSide, kSide};
    // Skin of both cheeks and the chin; the whole face.
    static inline const cv::Rect kSkin[] = {
        BrushEffectHarness::inPicture(kSize, 0.379, 0.211, 0.035, 0.035),
        BrushEffectHarness::inPicture(kSize, 0.484, 0.215, 0.031, 0.031),
        BrushEffectHarness::inPicture(kSize, 0.422, 0.309, 0.047, 0.020),
    };
    static inline const cv::Rect kFace = BrushEffectHarness::inPicture(kSize, 0.352, 0.098, 0.254, 0.293);
    // An ellipse over the face, its outline included.
    static inline const cv::RotatedRect kFaceStroke {{226, 118}, {150, 190}, 0};

    // `Program`'s class gives the inputs; `source` is its text or a variant
    // with the same inputs.
    template <typename Program>
    static std::shared_ptr<QBTextureShader> program(const std::string& source = Program::source())
    {
        return std::make_shared<QBTextureShader>(source, Program::samplers(), Program::uniforms());
    }

    void SetUp() override;

    // The session's bilateral copies of the portrait as the smoothed copies.
    void useSessionCopies();

    // Draws a smoothed-copies program over the picture inside `mask`.
    cv::Mat apply(const std::shared_ptr<QBTextureShader>& shader, const cv::Mat& mask,
        const std::function<void()>& uniforms = {});

    // Nothing changes where the mask is empty.
    void expectUntouchedOutside(const cv::Mat& after, const cv::Mat& mask);

    std::shared_ptr<QBTexture> picture, fine, coarse;
    cv::Mat before;
};
