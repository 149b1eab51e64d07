// Frame and its two programs, drawn headless on pictures whose sides are not
// powers of two (the strict ES 2.0 run of this suite renders them too):
// "Original" leaves the picture as it is, every frame frames all four edges
// and leaves the middle alone (the contact sheet), the width widens the
// frame, patterned edges keep their period on long sides, very wide and
// very tall pictures, collages that map the original and the working
// picture of different sizes and shapes, the logo's place, and the
// uniforms' values.
//
// Set VELLORA_FRAMES_CONTACT_SHEET to a .png path to get the contact sheet
// of every frame and collage on a demonstration portrait.
#include "apps/Vellora/tools/filters/PostProcessingEffect.h"
#include "apps/Vellora/tools/frames/Frame.h"
#include "apps/Vellora/tools/frames/FramesCatalogue.h"
#include "apps/Vellora/tools/frames/FramesShaders.h"

#include "common/QBKit/app/QBHeadlessApplication.h"
#include "common/QBKit/base/QBInternalInconsistency.h"
#include "common/QBKit/rendering/QBShader.h"
#include "common/QBKit/testing/QBTestEnvironment.h"
#include "common/QBKit/texture/QBCachedTexture.h"
#include "platform/storage/QBResources.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdlib>

namespace {

// The demonstration portrait (the admiral) at `size`, filled and centred.
cv::Mat portrait(cv::Size size)
{
    const auto path = QBResources::pathForResource("demo/demo-photo-2", "jpg");
    const cv::Mat photo = path ? cv::imread(path->string(), cv::IMREAD_COLOR) : cv::Mat();
    if (photo.empty())
        return {};
    const double scale = std::max(double(size.width) / photo.cols, double(size.height) / photo.rows);
    cv::Mat scaled, rgba;
    cv::resize(photo, scaled, {}, scale, scale, cv::INTER_AREA);
    const cv::Rect centre((scaled.cols - size.width) / 2, (scaled.rows - size.height) / 2, size.width, size.height);
    cv::cvtColor(scaled(centre), rgba, cv::COLOR_BGR2RGBA);
    return rgba;
}

// A picture whose colour says where it is: red across, green down.
cv::Mat coordinatePicture(cv::Size size, uchar blue)
{
    cv::Mat picture(size, CV_8UC4);
    picture.forEach<cv::Vec4b>([&](cv::Vec4b& p, const int* at) {
        p = cv::Vec4b(cv::saturate_cast<uchar>((at[1] + 0.5) / size.width * 255),
            cv::saturate_cast<uchar>((at[0] + 0.5) / size.height * 255), blue, 255);
    });
    return picture;
}

double meanDifference(const cv::Mat& a, const cv::Mat& b)
{
    cv::Mat difference;
    cv::absdiff(a, b, difference);
    const cv::Scalar mean = cv::mean(difference);
    return (mean[0] + mean[1] + mean[2]) / 3;
}

enum class Catalogue { Classic, Artistic, Collage };

struct Choice {
    Catalogue catalogue;
    unsigned row;
    std::string description;
};

std::vector<Choice> everyFrame()
{
    std::vector<Choice> all;
    for (unsigned row = 1; row < FramesCatalogue::classic().size(); ++row)
        all.push_back({Catalogue::Classic, row, FramesCatalogue::classic()[row].description});
    for (unsigned row = 1; row < FramesCatalogue::artistic().size(); ++row)
        all.push_back({Catalogue::Artistic, row, FramesCatalogue::artistic()[row].description});
    for (unsigned row = 1; row < FramesCatalogue::collage().size(); ++row)
        all.push_back({Catalogue::Collage, row, FramesCatalogue::collage()[row].description});
    return all;
}

class FramesProgramTest : public QBGLTest {
protected:
    void SetUp() override
    {
        QBGLTest::SetUp();
        ASSERT_TRUE(headlessApplication().hasGLContext());
    }

    std::unique_ptr<Frame> frameOn(const cv::Mat& working, const cv::Mat& original)
    {
        workingTexture = QBCachedTexture::createWithMat(working);
        originalTexture = QBCachedTexture::createWithMat(original);
        return std::make_unique<Frame>(workingTexture, originalTexture, FiltersImages::load);
    }

    static void choose(Frame& frame, const Choice& choice)
    {
        switch (choice.catalogue) {
        case Catalogue::Classic: frame.setClassicFrame(choice.row); break;
        case Catalogue::Artistic: frame.setArtisticFrame(choice.row); break;
        case Catalogue::Collage: frame.setCollageFrame(choice.row); break;
        }
    }

    static cv::Mat render(Frame& frame)
    {
        auto target = QBCachedTexture::createAndAllocate(frame.image()->size(), QBTexturePrecisionByte);
        frame.drawIntoTexture(target);
        return target->matrix().clone();
    }

    static float uniform(QBTextureShader& shader, const char* name)
    {
        GLfloat value = 0;
        glGetUniformfv(shader.program(), static_cast<GLint>(shader.uniformForName(name)), &value);
        return value;
    }

    std::shared_ptr<QBTexture> workingTexture, originalTexture;
};

TEST_F(FramesProgramTest, OriginalOfEveryCatalogueLeavesThePictureAsItIs)
{
    for (cv::Size size : {cv::Size(300, 200), cv::Size(257, 511)}) {
        SCOPED_TRACE(testing::Message() << size);
        const cv::Mat picture = portrait(size);
        ASSERT_FALSE(picture.empty());
        auto frame = frameOn(picture, picture);
        for (auto pick : {&Frame::setClassicFrame, &Frame::setArtisticFrame, &Frame::setCollageFrame}) {
            (frame.get()->*pick)(0);
            for (double width : {0.0, 1.0}) {
                frame->setFrameWidthFactor(width);
                EXPECT_LE(cv::norm(render(*frame), picture, cv::NORM_INF), 1) << "width " << width;
            }
        }
    }
}

// Every frame frames all four edges and leaves the middle of the picture
// alone; every collage shows the original on one side of its divider and
// the edited picture on the other. The sheet is what to look at.
TEST_F(FramesProgramTest, EveryFrameFramesAllFourEdgesAndLeavesTheMiddle)
{
    const cv::Size size(420, 560);
    const cv::Mat before = portrait(size);
    ASSERT_FALSE(before.empty());
    cv::Mat after;
    before.convertTo(after, -1, 1.1, 12);  // a brighter "after"
    auto frame = frameOn(after, before);
    const cv::Rect middle(size.width * 3 / 10, size.height * 3 / 10, size.width * 2 / 5, size.height * 2 / 5);
    const int strip = 3;
    const std::vector<cv::Rect> edges {{size.width / 2 - 10, 0, 20, strip}, {size.width / 2 - 10, size.height - strip, 20, strip},
        {0, size.height / 2 - 10, strip, 20}, {size.width - strip, size.height / 2 - 10, strip, 20}};

    // The edges measured on an even grey, where light and dark frames both show.
    const cv::Mat grey(size, CV_8UC4, cv::Scalar(128, 128, 128, 255));
    auto onGrey = frameOn(grey, grey);

    std::vector<cv::Mat> sheet;
    for (const auto& choice : everyFrame()) {
        SCOPED_TRACE(choice.description);
        choose(*onGrey, choice);
        const cv::Mat framedGrey = render(*onGrey);
        for (const auto& edge : edges)
            EXPECT_GT(meanDifference(framedGrey(edge), grey(edge)), 25) << "edge " << edge;
        choose(*frame, choice);
        const cv::Mat framed = render(*frame);
        if (choice.catalogue != Catalogue::Collage) {
            EXPECT_LT(meanDifference(framed(middle), after(middle)), 0.5);
        }
        cv::Mat bgr;
        cv::cvtColor(framed, bgr, cv::COLOR_RGBA2BGR);
        cv::putText(bgr, choice.description, {8, size.height - 12}, cv::FONT_HERSHEY_SIMPLEX, 0.6, {0, 200, 255}, 2);
        sheet.push_back(bgr);
    }
    if (const char* path = std::getenv("VELLORA_FRAMES_CONTACT_SHEET")) {
        const int columns = 7;
        while (sheet.size() % columns)
            sheet.push_back(cv::Mat(sheet.front().size(), CV_8UC3, cv::Scalar(90, 90, 90)));
        std::vector<cv::Mat> rows;
        for (size_t i = 0; i < sheet.size(); i += columns) {
            cv::Mat row;
            cv::hconcat(std::vector<cv::Mat>(sheet.begin() + i, sheet.begin() + i + columns), row);
            rows.push_back(row);
        }
        cv::Mat all;
        cv::vconcat(rows, all);
        EXPECT_TRUE(cv::imwrite(path, all));
    }
}

// The band of a plain frame on an even grey: as thick as the frame's width
// says, 1 / 0.7 times thicker at the widest.
TEST_F(FramesProgramTest, WidthWidensTheFrameFromNarrowestToWidest)
{
    const cv::Mat grey(cv::Size(600, 400), CV_8UC4, cv::Scalar(128, 128, 128, 255));
    auto frame = frameOn(grey, grey);
    frame->setClassicFrame(1);  // Plain B
    auto thickness = [&](double width) {
        frame->setFrameWidthFactor(width);
        const cv::Mat framed = render(*frame);
        int rows = 0;
        while (rows < framed.rows && framed.at<cv::Vec4b>(rows, framed.cols / 2)[0] < 60)
            ++rows;
        return rows;
    };
    const int narrowest = thickness(0), widest = thickness(1);
    EXPECT_NEAR(narrowest, 0.06 * 400, 2);
    EXPECT_NEAR(double(widest) / narrowest, 1 / 0.7, 0.08);
    EXPECT_NEAR(thickness(0.5), 0.06 * 400 / 0.85, 2);
}

// Wavy edges on a 2:1 picture: the waves along the long side keep the
// period they have along the short side, whatever the width.
TEST_F(FramesProgramTest, PatternedEdgesKeepTheirPeriodOnLongSides)
{
    const cv::Mat grey(cv::Size(800, 400), CV_8UC4, cv::Scalar(128, 128, 128, 255));
    auto frame = frameOn(grey, grey);
    frame->setClassicFrame(7);  // Wavy B
    for (double width : {0.0, 0.6, 1.0}) {
        SCOPED_TRACE(width);
        frame->setFrameWidthFactor(width);
        const cv::Mat framed = render(*frame);
        // The band's depth along a row of the long side and a column of the short side.
        auto depths = [&](bool alongTop) {
            std::vector<int> depth;
            const int length = alongTop ? framed.cols : framed.rows;
            for (int at = length / 4; at < length * 3 / 4; ++at) {
                int d = 0;
                while (d < 150 && (alongTop ? framed.at<cv::Vec4b>(d, at) : framed.at<cv::Vec4b>(at, d))[0] < 60)
                    ++d;
                depth.push_back(d);
            }
            return depth;
        };
        auto period = [](const std::vector<int>& depth) {
            const double mean = cv::mean(depth)[0];
            std::vector<int> rises;
            for (size_t i = 1; i < depth.size(); ++i)
                if (depth[i - 1] < mean && depth[i] >= mean)
                    rises.push_back(int(i));
            return rises.size() < 2 ? 0.0 : double(rises.back() - rises.front()) / double(rises.size() - 1);
        };
        const double longSide = period(depths(true)), shortSide = period(depths(false));
        ASSERT_GT(shortSide, 0);
        EXPECT_NEAR(longSide / shortSide, 1, 0.15);
        // A twelfth of the shorter side at the narrowest, scaled with the width.
        EXPECT_NEAR(shortSide, 400.0 / 12 / (1 - 0.3 * width), 400.0 / 12 * 0.2);
    }
}

// Very wide and very tall pictures, at both widths: the edges framed, the
// middle row (or column) untouched, nothing drawn from outside the frame.
TEST_F(FramesProgramTest, VeryWideAndVeryTallPicturesAreFramedAlongTheirEdges)
{
    for (cv::Size size : {cv::Size(1500, 90), cv::Size(90, 1500)}) {
        SCOPED_TRACE(testing::Message() << size);
        const cv::Mat grey(size, CV_8UC4, cv::Scalar(128, 128, 128, 255));
        auto frame = frameOn(grey, grey);
        EXPECT_EQ(uniform(*frame->artisticShader(), ArtisticFrameShaderFsh::repetitionFactor()), 48.0f);
        for (const auto& choice : everyFrame()) {
            if (choice.catalogue == Catalogue::Collage)
                continue;
            SCOPED_TRACE(choice.description);
            choose(*frame, choice);
            for (double width : {0.0, 1.0}) {
                frame->setFrameWidthFactor(width);
                const cv::Mat framed = render(*frame);
                const cv::Point centre(size.width / 2, size.height / 2);
                EXPECT_LE(cv::norm(framed.at<cv::Vec4b>(centre), grey.at<cv::Vec4b>(centre), cv::NORM_INF), 1);
                EXPECT_GT(cv::norm(framed.at<cv::Vec4b>(0, 0), grey.at<cv::Vec4b>(0, 0), cv::NORM_INF), 30);
                const cv::Point far(size.width > size.height ? size.width / 2 : 0, size.width > size.height ? 0 : size.height / 2);
                EXPECT_GT(cv::norm(framed.at<cv::Vec4b>(far), grey.at<cv::Vec4b>(far), cv::NORM_INF), 30);
            }
        }
    }
}

// The collage reads each picture at the same place of the scene, whatever
// their sizes: after a crop the original may be larger, or of another shape.
TEST_F(FramesProgramTest, CollageMapsOriginalAndWorkingOfDifferentSizesAndShapes)
{
    struct Row {
        const char* name;
        cv::Size working, original;
    };
    const Row rows[] = {
        {"same size", {400, 300}, {400, 300}},
        {"original larger", {400, 300}, {800, 600}},
        {"original square (cropped since)", {400, 300}, {450, 450}},
        {"original tall", {300, 420}, {300, 600}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto frame = frameOn(coordinatePicture(row.working, 0), coordinatePicture(row.original, 255));
        // Where the original lands: centred, filling the working picture's shape.
        const double aw = double(row.working.width) / row.working.height;
        const double ao = double(row.original.width) / row.original.height;
        if (aw == ao) {
            EXPECT_EQ(frame->collageOriginal(), frame->originalImage()) << "used as it is";
        } else {
            EXPECT_EQ(frame->collageOriginal()->size(), frame->image()->size()) << "fitted";
        }
        auto originalAt = [&](double u, double v) {
            if (ao > aw)
                return cv::Point2d(0.5 + (u - 0.5) * aw / ao, v);
            return cv::Point2d(u, 0.5 + (v - 0.5) * ao / aw);
        };
        // Beam: each half shows the middle of its picture (moved a quarter across, wrapped).
        frame->setCollageFrame(1);
        cv::Mat framed = render(*frame);
        auto expectAt = [&](double u, double v, double su, double sv, bool original) {
            const cv::Vec4b p = framed.at<cv::Vec4b>(int(v * framed.rows), int(u * framed.cols));
            const cv::Point2d at = original ? originalAt(su, sv) : cv::Point2d(su, sv);
            EXPECT_NEAR(p[0], at.x * 255, 6) << u << "," << v;
            EXPECT_NEAR(p[1], at.y * 255, 6) << u << "," << v;
            EXPECT_EQ(p[2], original ? 255 : 0) << u << "," << v;
        };
        expectAt(0.2, 0.5, 0.45, 0.5, true);
        expectAt(0.3, 0.3, 0.55, 0.3, true);
        expectAt(0.8, 0.5, 0.55, 0.5, false);
        expectAt(0.7, 0.6, 0.45, 0.6, false);
        // Oblique: a plain wipe, both pictures in their places.
        frame->setCollageFrame(3);
        framed = render(*frame);
        expectAt(0.2, 0.5, 0.2, 0.5, true);
        expectAt(0.8, 0.5, 0.8, 0.5, false);
        // Horizon: above the original, below the edited, each its middle band.
        frame->setCollageFrame(5);
        framed = render(*frame);
        expectAt(0.5, 0.2, 0.5, 0.45, true);
        expectAt(0.5, 0.8, 0.5, 0.55, false);
    }
}

TEST_F(FramesProgramTest, PicturesKeepClampingTheProgramWrapsItself)
{
    auto frame = frameOn(coordinatePicture({300, 200}, 0), coordinatePicture({300, 200}, 255));
    frame->setCollageFrame(7);
    EXPECT_EQ(frame->originalImage()->wrap(), static_cast<GLenum>(GL_CLAMP_TO_EDGE));
    EXPECT_EQ(frame->image()->wrap(), static_cast<GLenum>(GL_CLAMP_TO_EDGE));
    EXPECT_NE(CollageFrameShaderFsh::source().find("fract("), std::string::npos);
}

// A 2:1 logo on a 3:2 picture: as high as a tenth of the picture's width, 4 %
// of the width from the right and bottom edges, drawn upright.
TEST_F(FramesProgramTest, TheLogoSitsInTheBottomRightCornerAtATenthOfTheWidth)
{
    const QBRect rect = Frame::collageLogoRect(3000.0 / 2000, 2);
    EXPECT_NEAR(rect.width * 3000, 600, 1e-9);
    EXPECT_NEAR(rect.height * 2000, 300, 1e-9);
    EXPECT_NEAR(3000 - rect.maxX() * 3000, 120, 1e-9);
    EXPECT_NEAR(2000 - rect.maxY() * 2000, 120, 1e-9);
    const QBRect flipped = Frame::collageLogoFlippedRect(3000.0 / 2000, 2);
    EXPECT_NEAR(flipped.y * 2000, 120, 1e-9);
    EXPECT_NEAR(flipped.x, rect.x, 1e-12);

    // Drawn: only the bottom-right corner changes, and the logo's light text
    // is over the dark divider-free picture there.
    const cv::Mat grey(cv::Size(600, 400), CV_8UC4, cv::Scalar(90, 90, 90, 255));
    auto frame = frameOn(grey, grey);
    frame->setCollageFrame(3);
    const cv::Mat framed = render(*frame);
    const double r = double(frame->collageLogo()->width()) / frame->collageLogo()->height();
    const QBRect logo = frame->collageLogoRect();
    const cv::Rect inPixels(int(logo.x * 600), int(logo.y * 400), int(logo.width * 600), int(logo.height * 400));
    EXPECT_NEAR(inPixels.height, 60, 1);
    EXPECT_NEAR(inPixels.width, 60 * r, 1);
    EXPECT_GT(meanDifference(framed(inPixels), grey(inPixels)), 8);
    const cv::Rect mirrored(inPixels.x, 400 - inPixels.br().y, inPixels.width, inPixels.height);
    EXPECT_LT(meanDifference(framed(mirrored), grey(mirrored)), 0.5) << "the logo is upright, at the bottom";
}

TEST_F(FramesProgramTest, RepetitionFollowsTheLongerSide)
{
    struct Row {
        double aspect;
        float repetition;
    };
    for (const Row& row : {Row {1, 1}, Row {4.0 / 3, 2}, Row {1.5, 3}, Row {16.0 / 9, 3}, Row {2, 4}}) {
        EXPECT_EQ(Frame::repetitionFactorForAspectRatio(row.aspect), row.repetition) << row.aspect;
        EXPECT_EQ(Frame::repetitionFactorForAspectRatio(1 / row.aspect), row.repetition) << "portrait " << row.aspect;
    }
    const cv::Mat grey(cv::Size(300, 200), CV_8UC4, cv::Scalar(128, 128, 128, 255));
    auto frame = frameOn(grey, grey);
    using A = ArtisticFrameShaderFsh;
    using C = CollageFrameShaderFsh;
    EXPECT_EQ(uniform(*frame->artisticShader(), A::repetitionFactor()), 3.0f);
    EXPECT_FLOAT_EQ(uniform(*frame->artisticShader(), A::aspectRatio()), 1.5f);
    EXPECT_FLOAT_EQ(uniform(*frame->artisticShader(), A::frameWidthFactor()), 1.0f);
    EXPECT_FLOAT_EQ(uniform(*frame->collageShader(), C::frameInset()), 0.0322265625f);
    EXPECT_FLOAT_EQ(uniform(*frame->collageShader(), C::frameWidthFactor()), 1.0f);
}

TEST_F(FramesProgramTest, UniformsAreWrittenOnlyWhenTheyChange)
{
    const cv::Mat grey(cv::Size(64, 48), CV_8UC4, cv::Scalar(128, 128, 128, 255));
    auto frame = frameOn(grey, grey);
    const unsigned start = frame->uniformWrites();
    frame->setFrameWidthFactor(0.5);
    EXPECT_EQ(frame->uniformWrites(), start + 2) << "both programs";
    frame->setFrameWidthFactor(0.5);
    frame->setClassicFrame(1);  // type 0, as before
    EXPECT_EQ(frame->uniformWrites(), start + 2);
    frame->setClassicFrame(5);  // type 1
    EXPECT_EQ(frame->uniformWrites(), start + 3);
    EXPECT_FLOAT_EQ(uniform(*frame->artisticShader(), ArtisticFrameShaderFsh::frameWidthFactor()), float(1 / 0.85));
}

TEST_F(FramesProgramTest, ARowOutsideItsCatalogueIsAProgrammingError)
{
    const cv::Mat grey(cv::Size(64, 48), CV_8UC4, cv::Scalar(128, 128, 128, 255));
    auto frame = frameOn(grey, grey);
    EXPECT_THROW(frame->setClassicFrame(17), QBInternalInconsistency);
    EXPECT_THROW(frame->setArtisticFrame(10), QBInternalInconsistency);
    EXPECT_THROW(frame->setCollageFrame(9), QBInternalInconsistency);
}

}  // namespace
