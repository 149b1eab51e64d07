// The running program, seen from outside: started on a photograph, driven with
// the real pointer and keyboard (xdotool), and measured in screenshots of the
// display. Every test runs the program with a home of its own, so no stored
// session of anybody else's comes back.
#include "apps/Vellora/gtk/testing/VelloraDisplayTestSupport.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <unistd.h>

namespace {

// The canvas's grey around the picture, 0.11 of full scale.
constexpr int kCanvasGrey = 28;

std::filesystem::path resources()
{
    const char* directory = std::getenv("VELLORA_TEST_RESOURCES");
    return directory ? directory : "apps/Vellora/resources";
}

// The demonstration portrait at twice its size: a photograph large enough
// (1 megapixel) to open without the small-image question.
std::filesystem::path demo()
{
    static const std::filesystem::path path = [] {
        const auto file = std::filesystem::temp_directory_path() / ("vellora-screen-portrait-" + std::to_string(getpid()) + ".png");
        cv::Mat portrait = cv::imread((resources() / "demo" / "astronaut.png").string(), cv::IMREAD_COLOR);
        cv::Mat larger;
        cv::resize(portrait, larger, {}, 2.0, 2.0, cv::INTER_CUBIC);
        cv::imwrite(file.string(), larger);
        return file;
    }();
    return path;
}

std::string executable()
{
    const char* path = std::getenv("VELLORA_EXECUTABLE");
    return path ? path : "vellora";
}

bool isCanvasGrey(const cv::Vec3b& pixel)
{
    return std::abs(pixel[0] - kCanvasGrey) <= 1 && std::abs(pixel[1] - kCanvasGrey) <= 1
        && std::abs(pixel[2] - kCanvasGrey) <= 1;
}

double meanDifference(const cv::Mat& a, const cv::Mat& b)
{
    return cv::norm(a, b, cv::NORM_L1) / double(a.total() * a.channels());
}

cv::Mat softened(const cv::Mat& image)
{
    cv::Mat result;
    cv::GaussianBlur(image, result, {0, 0}, 2.0);
    return result;
}

class VelloraScreenTest : public ::testing::Test {
protected:
    struct Session {
        std::unique_ptr<VelloraChildProcess> process;
        std::string window;
        VelloraWindowGeometry geometry;
    };

    void SetUp() override
    {
        std::filesystem::remove_all(scratch());
        for (const char* variable : {"XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME"}) {
            const auto directory = scratch() / variable;
            std::filesystem::create_directories(directory);
            setenv(variable, directory.c_str(), 1);
        }
    }
    void TearDown() override { std::filesystem::remove_all(scratch()); }

    std::filesystem::path scratch() const
    {
        return std::filesystem::temp_directory_path() / ("vellora-screen-" + std::to_string(getpid()));
    }

    // Starts `vellora FILE`, waits for the window named `windowName`, puts it at
    // the screen's top-left corner with the given size.
    static std::optional<Session> start(const std::filesystem::path& file, const std::string& windowName, int width,
        int height)
    {
        Session session;
        std::vector<std::string> command {executable()};
        if (!file.empty())
            command.push_back(file.string());
        session.process = std::make_unique<VelloraChildProcess>(command);
        if (!session.process->started())
            return std::nullopt;
        auto window = VelloraFindWindow(windowName);
        if (!window)
            return std::nullopt;
        session.window = *window;
        if (!resize(session, width, height))
            return std::nullopt;
        return session;
    }

    static bool resize(Session& session, int width, int height)
    {
        VelloraRunCommand({"xdotool", "windowmove", "--sync", session.window, "0", "0"});
        VelloraRunCommand({"xdotool", "windowsize", "--sync", session.window, std::to_string(width),
            std::to_string(height)});
        for (int attempt = 0; attempt < 100; ++attempt) {
            auto geometry = VelloraWindowGeometryOf(session.window);
            if (geometry && geometry->width == width && geometry->height == height) {
                session.geometry = *geometry;
                return true;
            }
            g_usleep(50000);
        }
        return false;
    }

    // The window's part of the screen once two screenshots in a row agree
    // (drawing and animations have finished) and `accept` likes it.
    static cv::Mat stableWindow(const Session& session, const std::function<bool(const cv::Mat&)>& accept,
        double limitSeconds = 30)
    {
        const gint64 deadline = g_get_monotonic_time() + static_cast<gint64>(limitSeconds * 1e6);
        cv::Mat previous;
        while (g_get_monotonic_time() < deadline) {
            cv::Mat screen = VelloraScreenshot();
            if (screen.empty())
                return {};
            const VelloraWindowGeometry& g = session.geometry;
            cv::Rect area(g.x, g.y, g.width, g.height);
            area &= cv::Rect(0, 0, screen.cols, screen.rows);
            cv::Mat window = screen(area).clone();
            if (!previous.empty() && previous.size() == window.size() && cv::norm(previous, window, cv::NORM_INF) == 0
                && accept(window))
                return window;
            previous = window;
            g_usleep(150000);
        }
        // Left for whoever looks into the failure.
        if (!previous.empty()) {
            const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
            const std::string path = std::string(test ? test->name() : "screen") + "-last.png";
            cv::imwrite(path, previous);
            ADD_FAILURE() << "the screen never showed what was expected; the last screenshot is in "
                          << (std::filesystem::current_path() / path).string();
        }
        return {};
    }

    // The canvas in a window screenshot: the grey area below the header bar, inside the
    // window's frame. Found from a column just inside the frame, where the picture never is.
    static std::optional<cv::Rect> canvasIn(const cv::Mat& window)
    {
        constexpr int kBand = 8;
        const int x = std::min(12, window.cols - 1);
        auto grey = [&](int col, int row) { return isCanvasGrey(window.at<cv::Vec3b>(row, col)); };
        int top = -1;
        for (int y = 0; y + kBand < window.rows && top < 0; ++y) {
            bool band = true;
            for (int k = 0; k < kBand && band; ++k)
                band = grey(x, y + k);
            if (band)
                top = y;
        }
        if (top < 0)
            return std::nullopt;
        // The picture may span the canvas's width (the phone layout): the bottom is found from below.
        int bottom = window.rows - 1;
        while (bottom > top && !grey(x, bottom))
            --bottom;
        const int row = top + 1;
        int left = x, right = x;
        while (left > 0 && grey(left - 1, row))
            --left;
        while (right + 1 < window.cols && grey(right + 1, row))
            ++right;
        return cv::Rect(left, top, right - left + 1, bottom - top + 1);
    }

    // The bounding box of everything in the canvas that is not canvas grey.
    static cv::Rect pictureIn(const cv::Mat& canvas)
    {
        cv::Mat difference;
        cv::absdiff(canvas, cv::Scalar(kCanvasGrey, kCanvasGrey, kCanvasGrey), difference);
        cv::Mat grey;
        cv::cvtColor(difference, grey, cv::COLOR_BGR2GRAY);
        cv::Mat mask = grey > 8;
        std::vector<cv::Point> points;
        cv::findNonZero(mask, points);
        return points.empty() ? cv::Rect() : cv::boundingRect(points);
    }

    static bool showsPicture(const cv::Mat& window)
    {
        auto canvas = canvasIn(window);
        return canvas && pictureIn(window(*canvas)).area() > 0;
    }

    static cv::Mat demoBGR()
    {
        return cv::imread((resources() / "demo" / "astronaut.png").string(), cv::IMREAD_COLOR);
    }

    // Checks that the canvas shows the whole portrait, fitted inside `padding` and centred.
    static void expectFittedPortrait(const cv::Mat& window, double padding)
    {
        auto canvasRect = canvasIn(window);
        ASSERT_TRUE(canvasRect);
        const cv::Mat canvas = window(*canvasRect);
        const cv::Rect picture = pictureIn(canvas);
        const double side = std::min(canvas.cols - 2 * padding, canvas.rows - 2 * padding);
        EXPECT_NEAR(picture.width, side, 2.0) << "picture " << picture << " in canvas " << *canvasRect;
        EXPECT_NEAR(picture.height, side, 2.0) << "picture " << picture << " in canvas " << *canvasRect;
        EXPECT_NEAR(picture.x + picture.width / 2.0, canvas.cols / 2.0, 1.5);
        EXPECT_NEAR(picture.y + picture.height / 2.0, canvas.rows / 2.0, 1.5);

        // The same picture: scaled back to the photograph's size, it matches it.
        const cv::Mat original = demoBGR();
        cv::Mat shown;
        cv::resize(canvas(picture), shown, original.size(), 0, 0, cv::INTER_AREA);
        EXPECT_LT(meanDifference(softened(shown), softened(original)), 6.0);
        // The centre of the window's canvas is the centre of the photograph.
        const cv::Vec3b centre = softened(canvas).at<cv::Vec3b>(canvas.rows / 2, canvas.cols / 2);
        const cv::Vec3b expected = softened(original).at<cv::Vec3b>(original.rows / 2, original.cols / 2);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(centre[c], expected[c], 16) << "channel " << c;
    }

    // What the canvas would show zoomed by `factor` about `from`, which moves to the canvas centre.
    static cv::Mat zoomedAbout(const cv::Mat& canvas, cv::Point2d from, double factor)
    {
        const cv::Point2d centre(canvas.cols / 2.0, canvas.rows / 2.0);
        cv::Mat transform = (cv::Mat_<double>(2, 3) << factor, 0, centre.x - factor * from.x, 0, factor,
            centre.y - factor * from.y);
        cv::Mat result;
        cv::warpAffine(canvas, result, transform, canvas.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT,
            cv::Scalar(kCanvasGrey, kCanvasGrey, kCanvasGrey));
        return result;
    }

    // What the canvas would show zoomed by `factor` with the point `fixed` staying where it is.
    static cv::Mat scaledAbout(const cv::Mat& canvas, cv::Point2d fixed, double factor)
    {
        cv::Mat transform = (cv::Mat_<double>(2, 3) << factor, 0, fixed.x * (1 - factor), 0, factor,
            fixed.y * (1 - factor));
        cv::Mat result;
        cv::warpAffine(canvas, result, transform, canvas.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT,
            cv::Scalar(kCanvasGrey, kCanvasGrey, kCanvasGrey));
        return result;
    }

    // How far the picture moved between two screenshots of the canvas: where
    // the middle of the first is found in the second.
    static cv::Point2d shiftBetween(const cv::Mat& from, const cv::Mat& to)
    {
        const cv::Rect patch(from.cols * 3 / 8, from.rows * 3 / 8, from.cols / 4, from.rows / 4);
        cv::Mat scores;
        cv::matchTemplate(softened(to), softened(from)(patch), scores, cv::TM_SQDIFF_NORMED);
        cv::Point best;
        cv::minMaxLoc(scores, nullptr, nullptr, &best, nullptr);
        return {double(best.x - patch.x), double(best.y - patch.y)};
    }

    // An xdotool command that drags with `button` from `start` by `by` in small steps and
    // rests before releasing (so that nothing flings).
    static std::vector<std::string> dragCommand(int button, cv::Point start, cv::Point2d by)
    {
        std::vector<std::string> command {"xdotool", "mousemove", "--sync", std::to_string(start.x),
            std::to_string(start.y), "mousedown", std::to_string(button)};
        const int steps = 12;
        for (int k = 1; k <= steps; ++k) {
            command.insert(command.end(), {"sleep", "0.03", "mousemove", std::to_string(start.x + int(by.x * k / steps)),
                std::to_string(start.y + int(by.y * k / steps))});
        }
        command.insert(command.end(), {"sleep", "0.4", "mouseup", std::to_string(button)});
        return command;
    }

    // Checks that a drag by `by` moved the picture with the pointer: the pan begins once the
    // pointer has moved a few points, the rest of the drag moves the picture 1:1.
    static void expectPannedBy(cv::Point2d shift, cv::Point2d by)
    {
        const double length = std::hypot(by.x, by.y);
        const double along = (shift.x * by.x + shift.y * by.y) / length;
        const double across = (shift.x * by.y - shift.y * by.x) / length;
        EXPECT_GT(along, length - 25) << "shift " << shift;
        EXPECT_LT(along, length + 2) << "shift " << shift;
        EXPECT_LT(std::abs(across), 3) << "shift " << shift;
    }

    static cv::Rect middleHalf(const cv::Mat& canvas)
    {
        return {canvas.cols / 4, canvas.rows / 4, canvas.cols / 2, canvas.rows / 2};
    }
};

TEST_F(VelloraScreenTest, ThePhotographAppearsFittedAndCentredAtTabletAndPhoneWidths)
{
    auto session = start(demo(), "Vellora", 1280, 800);
    ASSERT_TRUE(session) << "no Vellora window appeared";
    cv::Mat window = stableWindow(*session, showsPicture);
    ASSERT_FALSE(window.empty()) << "the photograph never appeared";
    expectFittedPortrait(window, 16);

    // Narrower than a tablet: the phone layout gives the picture the whole width.
    ASSERT_TRUE(resize(*session, 400, 800));
    window = stableWindow(*session, [](const cv::Mat& shot) {
        auto canvas = canvasIn(shot);
        return canvas && std::abs(pictureIn(shot(*canvas)).width - canvas->width) <= 2;
    });
    ASSERT_FALSE(window.empty()) << "the photograph did not take the phone width";
    expectFittedPortrait(window, 0);
    EXPECT_TRUE(session->process->running());
}

TEST_F(VelloraScreenTest, ADoubleClickZoomsInAboutThePointerAndADragPans)
{
    auto session = start(demo(), "Vellora", 1280, 800);
    ASSERT_TRUE(session) << "no Vellora window appeared";
    const cv::Mat fitted = stableWindow(*session, showsPicture);
    ASSERT_FALSE(fitted.empty());
    auto canvasRect = canvasIn(fitted);
    ASSERT_TRUE(canvasRect);
    const cv::Mat before = fitted(*canvasRect).clone();

    // A double click a little right of and above the middle of the portrait.
    const cv::Point2d tap(before.cols / 2.0 + 60, before.rows / 2.0 - 40);
    const int screenX = session->geometry.x + canvasRect->x + static_cast<int>(tap.x);
    const int screenY = session->geometry.y + canvasRect->y + static_cast<int>(tap.y);
    ASSERT_TRUE(VelloraRunCommand({"xdotool", "mousemove", "--sync", std::to_string(screenX), std::to_string(screenY),
        "click", "--repeat", "2", "--delay", "80", "1"}));
    const cv::Mat zoomedWindow = stableWindow(*session, [&](const cv::Mat& shot) {
        return meanDifference(shot(*canvasRect), before) > 10;
    });
    ASSERT_FALSE(zoomedWindow.empty()) << "the double click changed nothing";
    const cv::Mat zoomed = zoomedWindow(*canvasRect).clone();

    // Three times the fitted zoom, the clicked point brought to the middle; no other reading fits as well.
    const cv::Rect middle = middleHalf(before);
    const cv::Mat shown = softened(zoomed)(middle);
    const double expected = meanDifference(shown, softened(zoomedAbout(before, tap, 3))(middle));
    const double unchanged = meanDifference(shown, softened(before)(middle));
    const double aboutCentre =
        meanDifference(shown, softened(zoomedAbout(before, {before.cols / 2.0, before.rows / 2.0}, 3))(middle));
    const double nineTimes = meanDifference(shown, softened(zoomedAbout(before, tap, 9))(middle));
    EXPECT_LT(expected, 8.0);
    EXPECT_LT(expected * 2, unchanged);
    EXPECT_LT(expected * 2, aboutCentre);
    EXPECT_LT(expected * 2, nineTimes);

    // A drag with the primary button moves the picture with the pointer.
    const cv::Point2d drag(120, 80);
    const cv::Point start(session->geometry.x + canvasRect->x + before.cols / 2,
        session->geometry.y + canvasRect->y + before.rows / 2);
    ASSERT_TRUE(VelloraRunCommand(dragCommand(1, start, drag)));
    const cv::Mat pannedWindow = stableWindow(*session, [&](const cv::Mat& shot) {
        return meanDifference(shot(*canvasRect), zoomed) > 5;
    });
    ASSERT_FALSE(pannedWindow.empty()) << "the drag changed nothing";
    expectPannedBy(shiftBetween(zoomed, pannedWindow(*canvasRect)), drag);
    EXPECT_TRUE(session->process->running());
}

TEST_F(VelloraScreenTest, CtrlWheelZoomsAboutThePointerTheWheelScrollsAndTheSecondaryButtonPans)
{
    auto session = start(demo(), "Vellora", 1280, 800);
    ASSERT_TRUE(session) << "no Vellora window appeared";
    const cv::Mat fitted = stableWindow(*session, showsPicture);
    ASSERT_FALSE(fitted.empty());
    auto canvasRect = canvasIn(fitted);
    ASSERT_TRUE(canvasRect);
    const cv::Mat before = fitted(*canvasRect).clone();
    auto onScreen = [&](cv::Point2d inCanvas) {
        return cv::Point(session->geometry.x + canvasRect->x + int(inCanvas.x),
            session->geometry.y + canvasRect->y + int(inCanvas.y));
    };

    // Three ctrl+wheel clicks away from the user: 1.1 each, about the pointer (in the middle
    // across, so that the picture, still narrower than the canvas, stays centred that way).
    const cv::Point2d pointer(before.cols / 2.0, 300);
    const cv::Point at = onScreen(pointer);
    ASSERT_TRUE(VelloraRunCommand({"xdotool", "mousemove", "--sync", std::to_string(at.x), std::to_string(at.y),
        "keydown", "ctrl", "click", "--repeat", "3", "--delay", "60", "4", "keyup", "ctrl"}));
    const cv::Mat zoomedWindow = stableWindow(*session, [&](const cv::Mat& shot) {
        return meanDifference(shot(*canvasRect), before) > 10;
    });
    ASSERT_FALSE(zoomedWindow.empty()) << "ctrl+wheel changed nothing";
    const cv::Mat zoomed = zoomedWindow(*canvasRect).clone();
    const cv::Rect middle = middleHalf(before);
    const cv::Mat shown = softened(zoomed)(middle);
    const double aboutPointer = meanDifference(shown, softened(scaledAbout(before, pointer, std::pow(1.1, 3)))(middle));
    const double outInstead = meanDifference(shown, softened(scaledAbout(before, pointer, std::pow(1.1, -3)))(middle));
    const double aboutCentre = meanDifference(shown,
        softened(scaledAbout(before, {before.cols / 2.0, before.rows / 2.0}, std::pow(1.1, 3)))(middle));
    EXPECT_LT(aboutPointer, 8.0);
    EXPECT_LT(aboutPointer * 2, outInstead);
    EXPECT_LT(aboutPointer * 2, aboutCentre);

    // Two wheel clicks towards the user show more of the picture below: it moves up, 48 points a click.
    ASSERT_TRUE(VelloraRunCommand({"xdotool", "click", "--repeat", "2", "--delay", "60", "5"}));
    const cv::Mat scrolledWindow = stableWindow(*session, [&](const cv::Mat& shot) {
        return meanDifference(shot(*canvasRect), zoomed) > 5;
    });
    ASSERT_FALSE(scrolledWindow.empty()) << "the wheel changed nothing";
    const cv::Mat scrolled = scrolledWindow(*canvasRect).clone();
    const cv::Point2d scroll = shiftBetween(zoomed, scrolled);
    EXPECT_NEAR(scroll.x, 0, 1.5);
    EXPECT_NEAR(scroll.y, -96, 3) << "shift " << scroll;

    // The secondary button drags like two fingers: a pan, never a zoom. (The picture is still
    // narrower than the canvas, so it only moves up and down.)
    const cv::Point2d drag(0, 90);
    ASSERT_TRUE(VelloraRunCommand(dragCommand(3, onScreen({before.cols / 2.0, before.rows / 2.0}), drag)));
    const cv::Mat pannedWindow = stableWindow(*session, [&](const cv::Mat& shot) {
        return meanDifference(shot(*canvasRect), scrolled) > 5;
    });
    ASSERT_FALSE(pannedWindow.empty()) << "the secondary-button drag changed nothing";
    expectPannedBy(shiftBetween(scrolled, pannedWindow(*canvasRect)), drag);
    EXPECT_TRUE(session->process->running());
}

TEST_F(VelloraScreenTest, AFileThatIsNotAPictureGetsAnAlertInsteadOfCrashing)
{
    const auto notes = scratch() / "notes.jpg";
    std::ofstream(notes) << "Remember to retouch the portrait.";

    auto session = start(notes, "Vellora", 1000, 700);
    ASSERT_TRUE(session) << "no Vellora window appeared";
    // (The alert's words are checked from the inside, in the window tests.)
    // No canvas shows a picture, and the program lives on.
    const cv::Mat window = stableWindow(*session, [](const cv::Mat& shot) { return !showsPicture(shot); });
    EXPECT_FALSE(window.empty());
    EXPECT_TRUE(session->process->running());
}

TEST_F(VelloraScreenTest, QuittingAndStartingAgainBringsThePhotographBack)
{
    auto session = start(demo(), "Vellora", 1280, 800);
    ASSERT_TRUE(session) << "no Vellora window appeared";
    const cv::Mat before = stableWindow(*session, showsPicture);
    ASSERT_FALSE(before.empty()) << "the photograph never appeared";

    // Quit as a user would: Ctrl+Q in the window.
    VelloraRunCommand({"xdotool", "windowfocus", "--sync", session->window});
    VelloraRunCommand({"xdotool", "key", "--clearmodifiers", "ctrl+q"});
    ASSERT_TRUE(VelloraRunMainLoopUntil([&] { return !session->process->running(); }, 60)) << "Ctrl+Q did not quit";
    EXPECT_TRUE(std::filesystem::is_directory(scratch() / "XDG_STATE_HOME" / "vellora" / "ActiveSession"))
        << "quitting stored no session";

    // Started again without a photograph, it shows the same one.
    auto again = start({}, "Vellora", 1280, 800);
    ASSERT_TRUE(again) << "no Vellora window appeared the second time";
    const cv::Mat after = stableWindow(*again, showsPicture);
    ASSERT_FALSE(after.empty()) << "the stored session did not come back";
    expectFittedPortrait(after, 16);
    EXPECT_TRUE(again->process->running());
}

}  // namespace
