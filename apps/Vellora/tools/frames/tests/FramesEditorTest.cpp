// Frames inside the main editor: accepting a frame puts the framed picture
// into the history, and undo brings the unframed one back; a before-and-after
// collage made right after a crop compares the cropped original with the
// edited picture.
#include "apps/Vellora/editor/tests/VelloraEditorTestSupport.h"

#include "apps/Vellora/session/VelloraState.h"

#include "apps/Vellora/tools/VelloraToolTable.h"
#include "apps/Vellora/tools/frames/FramesViewController.h"

namespace {

class FramesEditorTest : public VelloraEditorTest {
protected:
    void SetUp() override
    {
        VelloraEditorTest::SetUp();
        editor.reset();
        // The editor of the test stage, with the real Frames beside its
        // tinting and cropping test tools.
        VelloraToolFactory factory;
        factory.registerTool(VelloraFeatureSmooth, [](QBViewHost& on) { return std::make_unique<TintTool>(on); });
        factory.registerTool(VelloraFeatureCrop, [](QBViewHost& on) { return std::make_unique<TestCropTool>(on); });
        factory.registerTool(VelloraFeatureFrames, VelloraToolTable::entry(VelloraFeatureFrames).make);
        VelloraEditorReporting reporting;
        reporting.usage = usage.get();
        editor = std::make_unique<VelloraViewController>(*host, chrome, std::move(factory), std::move(reporting));
        editor->setPixelBudget(budget);
        editor->loadViewIfNeeded();
        editor->viewWillAppear(false);
        editor->viewDidAppear(false);
    }

    void frameWith(FramesViewController::Category category, unsigned row)
    {
        editWith(VelloraFeatureFrames, [&](QBFeatureViewController& tool) {
            auto& frames = dynamic_cast<FramesViewController&>(tool);
            if (category == FramesViewController::kCollage)
                frames.switchCollage();
            frames.stripButtonPressed(category, row);
        });
    }
};

TEST_F(FramesEditorTest, UndoBringsTheUnframedPictureBack)
{
    loadPicture(twoColourPicture(kCanvasWidth, kCanvasHeight));
    tint(kGreen);
    frameWith(FramesViewController::kClassic, 2);  // Plain W
    EXPECT_TRUE(near(pixel(session->workingTexture, 0.5, 0.005), cv::Vec4b(251, 250, 247, 255)));
    EXPECT_TRUE(near(pixel(session->workingTexture, 0.5, 0.5), bytes(kGreen)));
    editor->undoPressed();
    ASSERT_TRUE(waitFor([this] { return near(pixel(session->workingTexture, 0.5, 0.005), bytes(kGreen)); }));
    EXPECT_TRUE(near(pixel(session->workingTexture, 0.5, 0.5), bytes(kGreen)));
}

TEST_F(FramesEditorTest, ACollageRightAfterACropComparesTheCroppedOriginal)
{
    loadPicture(twoColourPicture(kCanvasWidth, kCanvasHeight));
    crop(false);  // the left, red half: original and working alike
    tint(kYellow);
    frameWith(FramesViewController::kCollage, 3);  // Oblique B: before on the left
    EXPECT_TRUE(near(pixel(session->workingTexture, 0.2, 0.5), bytes(kRed)));
    EXPECT_TRUE(near(pixel(session->workingTexture, 0.85, 0.3), bytes(kYellow)));
    editor->undoPressed();
    ASSERT_TRUE(waitFor([this] { return near(pixel(session->workingTexture, 0.2, 0.5), bytes(kYellow)); }));
}

}  // namespace
