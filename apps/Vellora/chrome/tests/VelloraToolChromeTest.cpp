// The tool chrome in a real display server, around a real canvas showing a
// portrait: every control is there under its name, the real pointer pressing
// a control reaches the tool, fades end untouchable, the icons' `done` comes
// exactly once, sliders round-trip, balloons point at their anchors and the
// help page shows its text.
#include "common/QBKit/app/QBAppDelegate.h"
#include "common/QBKit/app/QBGlobalState.h"
#include "common/QBKit/testing/QBTestEnvironment.h"
#include "common/QBKit/texture/QBCachedTexture.h"
#include "common/QBKit/tools/QBUndoableFeatureViewController.h"
#include "apps/Vellora/chrome/VelloraBrushControl.h"
#include "apps/Vellora/chrome/VelloraHelpPage.h"
#include "apps/Vellora/chrome/VelloraImageButtonStrip.h"
#include "apps/Vellora/chrome/VelloraTipBalloon.h"
#include "apps/Vellora/chrome/VelloraToolChromeView.h"
#include "apps/Vellora/gtk/QBGtkCanvas.h"
#include "apps/Vellora/gtk/QBGtkGLContext.h"

#include "apps/Vellora/gtk/testing/VelloraDisplayTestSupport.h"

#include <adwaita.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>

namespace {

using Journal = std::vector<std::string>;

std::filesystem::path resources()
{
    const char* directory = std::getenv("VELLORA_TEST_RESOURCES");
    return directory ? directory : "apps/Vellora/resources";
}

// A painting tool as the chrome sees it; it journals every action it receives.
class RecordingTool : public QBUndoableFeatureViewController {
public:
    RecordingTool(QBViewHost& host, Journal& journal) : QBUndoableFeatureViewController(host), journal_(journal)
    {
        toolButtons = {"tool.brush", "tool.eraser", "tool.secondaryBrush"};
        mutexToolButtons = toolButtons;
    }
    bool undoPossible = false;
    bool redoPossible = false;

    std::string name() const override { return "Smooth"; }
    std::string helpFilename() const override { return "SmoothHelp"; }
    bool exposeBrushControl() const override { return true; }
    bool canUndo() const override { return undoPossible; }
    bool canRedo() const override { return redoPossible; }
    void forwardTouchUpInside() override
    {
        journal_.push_back("forward");
        QBUndoableFeatureViewController::forwardTouchUpInside();
    }
    void backwardTouchUpInside() override
    {
        journal_.push_back("backward");
        QBUndoableFeatureViewController::backwardTouchUpInside();
    }
    void toolButtonPressed(const std::string& button) override
    {
        journal_.push_back("tool " + button);
        QBUndoableFeatureViewController::toolButtonPressed(button);
    }

protected:
    void qbFeatureViewControllerComparePressed() override { journal_.push_back("compare"); }
    void qbFeatureViewControllerMovePressed() override { journal_.push_back("move"); }
    void qbUndoableFeatureViewControllerBeforeUndo() override { journal_.push_back("undo"); }
    void qbUndoableFeatureViewControllerBeforeRedo() override { journal_.push_back("redo"); }

private:
    Journal& journal_;
};

struct RecordingEditor : QBFeatureViewControllerDelegate {
    std::vector<bool> dismissals;
    std::function<void()> onDismiss;
    void dismissQBFeatureViewController(QBFeatureViewController&, bool accepted) override
    {
        dismissals.push_back(accepted);
        if (onDismiss)
            onDismiss();
    }
};

bool contains(const Journal& journal, const std::string& entry)
{
    return std::find(journal.begin(), journal.end(), entry) != journal.end();
}

GtkWidget* findNamed(GtkWidget* root, const std::string& name)
{
    if (name == gtk_widget_get_name(root))
        return root;
    for (GtkWidget* child = gtk_widget_get_first_child(root); child; child = gtk_widget_get_next_sibling(child))
        if (GtkWidget* found = findNamed(child, name))
            return found;
    return nullptr;
}

bool isInside(GtkWidget* widget, GtkWidget* ancestor)
{
    for (; widget; widget = gtk_widget_get_parent(widget))
        if (widget == ancestor)
            return true;
    return false;
}

class VelloraToolChromeTest : public ::testing::Test {
protected:
    static inline std::shared_ptr<QBGtkGLContext> context;
    static inline std::unique_ptr<QBAppDelegate> delegate;
    static inline std::shared_ptr<QBTexture> portrait;
    // Accepting and cancelling reach the session and its user defaults: keep them out of the user's.
    static inline std::unique_ptr<QBScopedTestDirectories> directories;

    static void SetUpTestSuite()
    {
        directories = std::make_unique<QBScopedTestDirectories>();
        gtk_init();
        adw_init();
        adw_style_manager_set_color_scheme(adw_style_manager_get_default(), ADW_COLOR_SCHEME_FORCE_DARK);
        std::string error;
        context = QBGtkGLContext::create(gdk_display_get_default(), &error);
        ASSERT_TRUE(context) << error;
        // Accept and cancel finish through safe operations: they need a foreground application.
        delegate = std::make_unique<QBAppDelegate>();
        delegate->markInForegroundHeadless();
        context->makeCurrent();
        cv::Mat picture = cv::imread((resources() / "demo" / "astronaut.png").string(), cv::IMREAD_COLOR);
        ASSERT_FALSE(picture.empty());
        cv::cvtColor(picture, picture, cv::COLOR_BGR2RGBA);
        portrait = QBCachedTexture::createWithMat(picture);
    }
    static void TearDownTestSuite()
    {
        context->makeCurrent();
        portrait.reset();
        // The session goes while the user defaults it stores into still exist.
        QBGlobalState::setInstance(nullptr);
        delegate.reset();
        context.reset();
        directories.reset();
    }

    // A window of `width` x `height` with the canvas showing the portrait, a
    // tool on it and the chrome around it; the tool has loaded and its icons are in.
    void present(int width, int height, VelloraToolChromeOptions options = {})
    {
        window = gtk_window_new();
        gtk_window_set_default_size(GTK_WINDOW(window), width, height);
        canvas = std::make_unique<QBGtkCanvas>(context);
        gtk_window_set_child(GTK_WINDOW(window), canvas->widget());
        canvas->makeCurrent();
        canvas->view().setupWithContentTexture(portrait);
        tool = std::make_unique<RecordingTool>(*canvas, journal);
        tool->delegate = &editor;
        chrome = std::make_unique<VelloraToolChromeView>(GTK_OVERLAY(canvas->widget()), *tool, std::move(options));
        tool->setChrome(chrome.get());
        tool->loadViewIfNeeded();
        gtk_window_present(GTK_WINDOW(window));
        ASSERT_TRUE(VelloraRunMainLoopUntil([&] {
            return gtk_widget_get_mapped(window) && gtk_widget_get_width(canvas->widget()) == width
                && canvas->frameCount() > 0;
        })) << gtk_widget_get_width(canvas->widget());
        chrome->animateToolIconsIn();
        ASSERT_TRUE(VelloraRunMainLoopUntil([&] { return chrome->iconsProgress() == 1 && layoutSettled(); }));
    }

    bool layoutSettled() const
    {
        const int width = gtk_widget_get_width(canvas->widget());
        return chrome->layout()
            == (width < VelloraToolChromeView::kPhoneWidthLimit ? VelloraToolChromeLayout::Phone
                                                                 : VelloraToolChromeLayout::Tablet);
    }

    void TearDown() override
    {
        if (tool)
            tool->setChrome(nullptr);
        chrome.reset();
        if (canvas)
            canvas->makeCurrent();
        tool.reset();
        if (window)
            gtk_window_destroy(GTK_WINDOW(window));
        VelloraRunMainLoopUntil([] { return !g_main_context_pending(nullptr); }, 5);
        canvas.reset();
    }

    GtkWidget* named(const std::string& name) const { return findNamed(window, name); }

    // Where a widget's centre is in the X window (the client-side decoration's margin included).
    std::optional<std::pair<int, int>> centreInWindow(GtkWidget* widget) const
    {
        graphene_rect_t bounds;
        if (!gtk_widget_compute_bounds(widget, window, &bounds))
            return std::nullopt;
        double dx = 0, dy = 0;
        gtk_native_get_surface_transform(GTK_NATIVE(window), &dx, &dy);
        return std::pair {static_cast<int>(std::lround(bounds.origin.x + bounds.size.width / 2 + dx)),
            static_cast<int>(std::lround(bounds.origin.y + bounds.size.height / 2 + dy))};
    }

    // Moves the real pointer onto the widget's centre and runs xdotool `actions` there.
    bool pointer(GtkWidget* widget, std::vector<std::string> actions)
    {
        const auto xid = VelloraX11WindowOf(GTK_WINDOW(window));
        const auto centre = widget ? centreInWindow(widget) : std::nullopt;
        if (!xid || !centre)
            return false;
        std::vector<std::string> command {"xdotool", "mousemove", "--window", *xid, std::to_string(centre->first),
            std::to_string(centre->second)};
        command.insert(command.end(), actions.begin(), actions.end());
        return VelloraRunCommand(command).has_value();
    }
    bool click(GtkWidget* widget) { return pointer(widget, {"click", "1"}); }

    // Whether a pointer at the widget's centre would reach it.
    bool targetable(GtkWidget* widget) const
    {
        graphene_rect_t bounds;
        if (!gtk_widget_compute_bounds(widget, window, &bounds))
            return false;
        GtkWidget* picked = gtk_widget_pick(window, bounds.origin.x + bounds.size.width / 2,
            bounds.origin.y + bounds.size.height / 2, GTK_PICK_DEFAULT);
        return isInside(picked, widget);
    }

    // The window as the screen shows it, for looking at.
    void screenshot(const std::filesystem::path& file) const
    {
        const auto xid = VelloraX11WindowOf(GTK_WINDOW(window));
        const auto geometry = xid ? VelloraWindowGeometryOf(*xid) : std::nullopt;
        ASSERT_TRUE(geometry);
        const cv::Mat screen = VelloraScreenshot();
        ASSERT_FALSE(screen.empty());
        const cv::Rect area = cv::Rect(geometry->x, geometry->y, geometry->width, geometry->height)
            & cv::Rect(0, 0, screen.cols, screen.rows);
        cv::imwrite(file.string(), screen(area));
    }

    GtkWidget* window = nullptr;
    std::unique_ptr<QBGtkCanvas> canvas;
    std::unique_ptr<RecordingTool> tool;
    std::unique_ptr<VelloraToolChromeView> chrome;
    Journal journal;
    RecordingEditor editor;
};

const char* const kButtons[] = {QBToolControl::kForward, QBToolControl::kBackward, QBToolControl::kHelp,
    QBToolControl::kMode, QBToolControl::kCompare, QBToolControl::kBrushControlButton, QBToolControl::kUndo,
    QBToolControl::kRedo, "tool.brush", "tool.eraser", "tool.secondaryBrush"};

TEST_F(VelloraToolChromeTest, EveryControlIsThereUnderItsName)
{
    present(1280, 800);
    const char* const names[] = {QBToolControl::kTopView, QBToolControl::kBottomView, QBToolControl::kTitle,
        QBToolControl::kUndoRedoContainer, QBToolControl::kBrushControl, QBToolControl::kBrushPreview,
        VelloraBrushControl::kSize, VelloraBrushControl::kStrength};
    for (const char* name : names) {
        EXPECT_TRUE(named(name)) << name;
        EXPECT_EQ(named(name), chrome->controlWidget(name)) << name;
    }
    for (const char* name : kButtons) {
        EXPECT_TRUE(GTK_IS_BUTTON(named(name))) << name;
        EXPECT_EQ(named(name), chrome->controlWidget(name)) << name;
    }
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(named(QBToolControl::kTitle))), "Smooth");
    EXPECT_EQ(chrome->controlWidget(QBToolControl::kDefaultTool), named("tool.brush"));
    EXPECT_EQ(chrome->controlWidget(QBToolControl::kCanvas), GTK_WIDGET(canvas->glArea()));
    EXPECT_FALSE(chrome->controlWidget("tool.unknown"));
    EXPECT_FALSE(chrome->controlFrame("tool.unknown"));

    // As the tool left them when it loaded: operate mode, nothing to compare or undo yet.
    EXPECT_TRUE(gtk_widget_has_css_class(named("tool.brush"), "selected"));
    EXPECT_FALSE(gtk_widget_has_css_class(named(QBToolControl::kMode), "selected"));
    for (const char* name : {QBToolControl::kCompare, QBToolControl::kUndo, QBToolControl::kBrushControl})
        EXPECT_FALSE(targetable(named(name))) << name;
    for (const char* name : {QBToolControl::kForward, QBToolControl::kBackward, QBToolControl::kHelp, "tool.eraser"})
        EXPECT_TRUE(targetable(named(name))) << name;

    // Frames are in canvas points: the top bar spans the canvas's top edge.
    const auto top = chrome->controlFrame(QBToolControl::kTopView);
    ASSERT_TRUE(top);
    EXPECT_EQ(top->x, 0);
    EXPECT_EQ(top->y, 0);
    EXPECT_EQ(top->width, gtk_widget_get_width(canvas->widget()));
    const auto bottom = chrome->controlFrame(QBToolControl::kBottomView);
    ASSERT_TRUE(bottom);
    EXPECT_EQ(bottom->y + bottom->height, gtk_widget_get_height(canvas->widget()));
}

TEST_F(VelloraToolChromeTest, ThePointerOnAControlReachesTheTool)
{
    present(1280, 800);
    tool->undoPossible = tool->redoPossible = true;
    tool->updateButtons();
    struct Case {
        const char* control;
        const char* entry;
    };
    const Case cases[] = {
        {QBToolControl::kMode, "move"},
        {"tool.eraser", "tool tool.eraser"},
        {"tool.secondaryBrush", "tool tool.secondaryBrush"},
        {QBToolControl::kUndo, "undo"},
        {QBToolControl::kRedo, "redo"},
    };
    for (const Case& c : cases) {
        VelloraRunMainLoopUntil([&] { return targetable(named(c.control)); }, 5);
        ASSERT_TRUE(click(named(c.control))) << c.control;
        EXPECT_TRUE(VelloraRunMainLoopUntil([&] { return contains(journal, c.entry); }, 10)) << c.control;
    }
    EXPECT_EQ(tool->mode(), QBFeatureModeMove);
    EXPECT_TRUE(gtk_widget_has_css_class(named(QBToolControl::kMode), "selected"));
    EXPECT_TRUE(gtk_widget_has_css_class(named("tool.secondaryBrush"), "selected"));
    EXPECT_FALSE(gtk_widget_has_css_class(named("tool.eraser"), "selected"));

    // The brush control button shows and hides the sliders.
    ASSERT_TRUE(click(named(QBToolControl::kBrushControlButton)));
    EXPECT_TRUE(VelloraRunMainLoopUntil([&] { return targetable(named(VelloraBrushControl::kSize)); }, 10));
    ASSERT_TRUE(click(named(QBToolControl::kBrushControlButton)));
    EXPECT_TRUE(VelloraRunMainLoopUntil([&] { return !gtk_widget_get_visible(named(QBToolControl::kBrushControl)); }, 10));

    // Compare is pressed and held: the tool shows the original only while the button is down.
    tool->setChanged(true);
    ASSERT_TRUE(VelloraRunMainLoopUntil([&] { return targetable(named(QBToolControl::kCompare)); }, 10));
    ASSERT_TRUE(pointer(named(QBToolControl::kCompare), {"mousedown", "1"}));
    EXPECT_TRUE(VelloraRunMainLoopUntil([&] { return tool->showOriginal(); }, 10));
    EXPECT_TRUE(contains(journal, "compare"));
    ASSERT_TRUE(pointer(named(QBToolControl::kCompare), {"mouseup", "1"}));
    EXPECT_TRUE(VelloraRunMainLoopUntil([&] { return !tool->showOriginal(); }, 10));

    // Cancel: input is ignored while the icons go, then the editor gets the tool back, unaccepted.
    ASSERT_TRUE(click(named(QBToolControl::kBackward)));
    ASSERT_TRUE(VelloraRunMainLoopUntil([&] { return contains(journal, "backward"); }, 10));
    EXPECT_FALSE(gtk_widget_get_can_target(canvas->widget()));
    ASSERT_TRUE(VelloraRunMainLoopUntil([&] { return editor.dismissals.size() == 1; }, 10));
    EXPECT_FALSE(editor.dismissals[0]);
    EXPECT_TRUE(gtk_widget_get_can_target(canvas->widget()));
    EXPECT_EQ(chrome->iconsProgress(), 0);
    EXPECT_FALSE(gtk_widget_get_visible(named(QBToolControl::kTopView)));
}

TEST_F(VelloraToolChromeTest, AcceptHandsTheToolBackAndTheChromeMayGoInTheDismissal)
{
    present(1280, 800);
    tool->setChanged(true);
    // The editor ends the tool's chrome as soon as it is told, as the window does.
    editor.onDismiss = [&] {
        tool->setChrome(nullptr);
        chrome.reset();
    };
    ASSERT_TRUE(click(named(QBToolControl::kForward)));
    ASSERT_TRUE(VelloraRunMainLoopUntil([&] { return editor.dismissals.size() == 1; }, 10));
    EXPECT_TRUE(editor.dismissals[0]);
    EXPECT_FALSE(chrome);
    // Every widget the chrome added is gone; the canvas takes input again.
    EXPECT_FALSE(named(QBToolControl::kTopView));
    EXPECT_FALSE(named(QBToolControl::kBrushPreview));
    EXPECT_TRUE(gtk_widget_get_can_target(canvas->widget()));
    VelloraRunMainLoopUntil([] { return false; }, 0.5);
    EXPECT_EQ(editor.dismissals.size(), 1u);
}

// Keys go where the pointer is (no window manager): the pointer rests on the
// canvas, as over a photograph being retouched.
TEST_F(VelloraToolChromeTest, EscapeClosesTheHelpFirstThenCancelsTheTool)
{
    present(1280, 800);
    tool->setChanged(true);
    ASSERT_TRUE(click(named(QBToolControl::kHelp)));
    ASSERT_TRUE(VelloraRunMainLoopUntil([&] { return chrome->helpPage() && gtk_widget_get_opacity(chrome->helpPage()) == 1; }, 10));
    ASSERT_TRUE(pointer(canvas->widget(), {}));
    ASSERT_TRUE(VelloraRunCommand({"xdotool", "key", "Escape"}));
    ASSERT_TRUE(VelloraRunMainLoopUntil([&] { return !chrome->helpPage(); }, 10));
    VelloraRunMainLoopUntil([] { return false; }, 0.3);
    EXPECT_TRUE(editor.dismissals.empty()) << "the first Escape only closed the help";
    ASSERT_TRUE(VelloraRunCommand({"xdotool", "key", "Escape"}));
    ASSERT_TRUE(VelloraRunMainLoopUntil([&] { return editor.dismissals.size() == 1; }, 10));
    EXPECT_FALSE(editor.dismissals[0]);
}

TEST_F(VelloraToolChromeTest, EnterAcceptsTheTool)
{
    present(1280, 800);
    tool->setChanged(true);
    ASSERT_TRUE(pointer(canvas->widget(), {}));
    ASSERT_TRUE(VelloraRunCommand({"xdotool", "key", "Return"}));
    ASSERT_TRUE(VelloraRunMainLoopUntil([&] { return editor.dismissals.size() == 1; }, 10));
    EXPECT_TRUE(editor.dismissals[0]);
}

TEST_F(VelloraToolChromeTest, AFadeEndsHiddenAndUntouchable)
{
    present(1280, 800);
    for (const char* name : {QBToolControl::kCompare, QBToolControl::kUndoRedoContainer}) {
        GtkWidget* widget = named(name);
        chrome->setControlHidden(name, false);
        chrome->fadeControl(name, 1, 0.2);
        ASSERT_TRUE(VelloraRunMainLoopUntil([&] { return gtk_widget_get_opacity(widget) == 1; }, 10)) << name;
        EXPECT_TRUE(targetable(widget)) << name;

        chrome->fadeControl(name, 0, 0.2);
        // Untouchable from the moment it starts to go.
        EXPECT_FALSE(targetable(widget)) << name;
        EXPECT_GT(gtk_widget_get_opacity(widget), 0) << name;
        ASSERT_TRUE(VelloraRunMainLoopUntil([&] { return gtk_widget_get_opacity(widget) == 0; }, 10)) << name;
        VelloraRunMainLoopUntil([] { return false; }, 0.1);
        EXPECT_FALSE(targetable(widget)) << name;
        EXPECT_TRUE(gtk_widget_get_opacity(widget) == 0 || !gtk_widget_get_visible(widget)) << name;
    }
    // A click where the faded compare button was reaches nothing of the tool.
    ASSERT_TRUE(pointer(named(QBToolControl::kCompare), {"mousedown", "1"}));
    VelloraRunMainLoopUntil([] { return false; }, 0.3);
    ASSERT_TRUE(pointer(named(QBToolControl::kCompare), {"mouseup", "1"}));
    EXPECT_FALSE(contains(journal, "compare"));

    // Hidden wins over a fade in; disabled controls stay but take no press.
    chrome->setControlHidden(QBToolControl::kCompare, true);
    chrome->fadeControl(QBToolControl::kCompare, 1, 0);
    EXPECT_FALSE(targetable(named(QBToolControl::kCompare)));
    chrome->setControlEnabled("tool.eraser", false);
    EXPECT_FALSE(gtk_widget_get_sensitive(named("tool.eraser")));
}

TEST_F(VelloraToolChromeTest, TheIconsOutCallTheirDoneExactlyOnce)
{
    present(1280, 800);
    int first = 0, second = 0;
    chrome->animateToolIconsOut([&] { ++first; });
    chrome->animateToolIconsOut([&] { ++second; });
    EXPECT_EQ(first + second, 0);  // animated: not yet
    chrome->animateToolIconsIn();  // a leaving tool keeps leaving
    ASSERT_TRUE(VelloraRunMainLoopUntil([&] { return first == 1 && second == 1; }, 10));
    VelloraRunMainLoopUntil([] { return false; }, 0.5);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(chrome->iconsProgress(), 0);

    // Nothing on screen to animate: at once.
    gtk_widget_set_visible(window, FALSE);
    int unmapped = 0;
    chrome->animateToolIconsIn();
    chrome->animateToolIconsOut([&] { ++unmapped; });
    EXPECT_EQ(unmapped, 1);
    VelloraRunMainLoopUntil([] { return false; }, 0.3);
    EXPECT_EQ(unmapped, 1);
}

TEST_F(VelloraToolChromeTest, SlidersRoundTripAndOnlyTheUsersMovesReachTheTool)
{
    std::vector<std::pair<std::string, double>> reported;
    VelloraToolChromeOptions options;
    options.sliderChanged = [&](const std::string& slider, double value) { reported.emplace_back(slider, value); };
    present(1280, 800, std::move(options));
    EXPECT_EQ(chrome->sliderNames(), (std::vector<std::string> {"SIZE", "STRENGTH"}));
    EXPECT_FALSE(chrome->sliderValue("OPACITY"));

    struct Case {
        double value;
        double stored;
    };
    // Placed by the tool (its starting or stored values): shown, not reported back.
    const double sizeBefore = tool->brushSize(), opacityBefore = tool->brushOpacity();
    const Case cases[] = {{0, 0}, {0.25, 0.25}, {1, 1}, {0.6, 0.6}, {1.7, 1}, {-0.3, 0}};
    for (const Case& c : cases) {
        for (const char* slider : {VelloraBrushControl::kSize, VelloraBrushControl::kStrength}) {
            reported.clear();
            chrome->setSliderValue(slider, c.value);
            EXPECT_DOUBLE_EQ(*chrome->sliderValue(slider), c.stored) << slider << " " << c.value;
            EXPECT_DOUBLE_EQ(gtk_range_get_value(GTK_RANGE(named(slider))), c.stored);
            EXPECT_TRUE(reported.empty()) << slider << " " << c.value;
        }
    }
    EXPECT_DOUBLE_EQ(tool->brushSize(), sizeBefore);
    EXPECT_DOUBLE_EQ(tool->brushOpacity(), opacityBefore);
    // Moved by the user: reported and applied.
    for (const char* slider : {VelloraBrushControl::kSize, VelloraBrushControl::kStrength}) {
        reported.clear();
        gtk_range_set_value(GTK_RANGE(named(slider)), 0.4);  // as a user's drag would
        ASSERT_EQ(reported.size(), 1u) << slider;
        EXPECT_EQ(reported[0], (std::pair<std::string, double> {slider, 0.4}));
    }
    EXPECT_DOUBLE_EQ(tool->brushSize(), 0.4);
    EXPECT_DOUBLE_EQ(tool->brushOpacity(), 0.4);

    // A finger on a slider shows the brush preview; lifting it fades the preview away.
    tool->brushControlPressed();
    ASSERT_TRUE(VelloraRunMainLoopUntil([&] { return targetable(named(VelloraBrushControl::kStrength)); }, 10));
    ASSERT_TRUE(pointer(named(VelloraBrushControl::kStrength), {"mousedown", "1"}));
    EXPECT_TRUE(VelloraRunMainLoopUntil([&] { return gtk_widget_get_visible(named(QBToolControl::kBrushPreview)); }, 10));
    EXPECT_FALSE(gtk_widget_get_can_target(named(QBToolControl::kBrushPreview)));  // never in a finger's way
    ASSERT_TRUE(pointer(named(VelloraBrushControl::kStrength), {"mouseup", "1"}));
    EXPECT_TRUE(VelloraRunMainLoopUntil([&] { return !gtk_widget_get_visible(named(QBToolControl::kBrushPreview)); }, 10));
}

TEST_F(VelloraToolChromeTest, ATipBalloonPointsAtItsAnchorAndATapClosesIt)
{
    present(1280, 800);
    struct Case {
        const char* anchor;
        GtkWidget* expected;
    };
    const Case cases[] = {
        {"tool.eraser", named("tool.eraser")},
        {QBToolControl::kDefaultTool, named("tool.brush")},
        {QBToolControl::kBottomView, named(QBToolControl::kBottomView)},
    };
    const std::string text = "Tip: use eraser where\nthe effect is too strong";
    for (const Case& c : cases) {
        chrome->showTipBalloon(text, {182, 55}, c.anchor);
        // Shown and laid out (a popover's layout follows its mapping on the next frame).
        ASSERT_TRUE(VelloraRunMainLoopUntil([&] {
            return chrome->balloon() && gtk_widget_get_mapped(GTK_WIDGET(chrome->balloon()->popover()))
                && gtk_widget_get_width(gtk_popover_get_child(chrome->balloon()->popover())) > 0;
        }, 10)) << c.anchor;
        GtkWidget* popover = GTK_WIDGET(chrome->balloon()->popover());
        EXPECT_STREQ(gtk_widget_get_name(popover), QBToolControl::kBalloons);
        EXPECT_EQ(gtk_widget_get_parent(popover), c.expected) << c.anchor;
        EXPECT_EQ(gtk_popover_get_position(GTK_POPOVER(popover)), GTK_POS_TOP);
        EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(gtk_popover_get_child(GTK_POPOVER(popover)))), text.c_str());

        // On screen: the text sits just above the anchor (the arrow between them)
        // and is centred on it. Surface coordinates include the window's
        // client-side decoration margin.
        GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(popover));
        ASSERT_TRUE(GDK_IS_POPUP(surface));
        GtkWidget* label = gtk_popover_get_child(GTK_POPOVER(popover));
        graphene_rect_t anchor, text;
        ASSERT_TRUE(gtk_widget_compute_bounds(c.expected, window, &anchor));
        ASSERT_TRUE(gtk_widget_compute_bounds(label, popover, &text));
        double dx = 0, dy = 0, px = 0, py = 0;
        gtk_native_get_surface_transform(GTK_NATIVE(window), &dx, &dy);
        gtk_native_get_surface_transform(GTK_NATIVE(popover), &px, &py);
        const double textTop = gdk_popup_get_position_y(GDK_POPUP(surface)) + py + text.origin.y - dy;
        const double textLeft = gdk_popup_get_position_x(GDK_POPUP(surface)) + px + text.origin.x - dx;
        const double textBottom = textTop + text.size.height;
        EXPECT_LE(textBottom, anchor.origin.y) << c.anchor;
        EXPECT_GE(textBottom, anchor.origin.y - 30) << c.anchor;
        EXPECT_NEAR(textLeft + text.size.width / 2, anchor.origin.x + anchor.size.width / 2, 2) << c.anchor;
        EXPECT_GE(text.size.width, 182 - 28) << c.anchor;  // the balloon's size less its padding
        EXPECT_GE(text.size.height, 55 - 16) << c.anchor;

        ASSERT_TRUE(click(gtk_popover_get_child(GTK_POPOVER(popover))));
        EXPECT_TRUE(VelloraRunMainLoopUntil([&] { return !chrome->balloon(); }, 10)) << c.anchor;
    }
    // No balloon at a control the layout does not have.
    chrome->showTipBalloon(text, {182, 55}, "tool.unknown");
    EXPECT_FALSE(chrome->balloon());
}

TEST_F(VelloraToolChromeTest, TheHelpPageShowsTheToolsTextAndClosesBackToTheTool)
{
    present(1280, 800);
    tool->toolButtonPressed("tool.eraser");
    ASSERT_TRUE(click(named(QBToolControl::kHelp)));
    ASSERT_TRUE(VelloraRunMainLoopUntil([&] { return chrome->helpPage() && gtk_widget_get_opacity(chrome->helpPage()) == 1; }, 10));
    EXPECT_TRUE(tool->isHelpShowing());
    EXPECT_TRUE(tool->selectedToolButtons().empty());  // no tool looks active under the help
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(named(VelloraHelpPage::kTitle))), "Smooth");
    const std::string text = gtk_label_get_text(GTK_LABEL(named(VelloraHelpPage::kText)));
    EXPECT_EQ(text.rfind("Smooth softens skin where you brush it", 0), 0u) << text;
    EXPECT_NE(text.find("Two fingers move and zoom"), std::string::npos) << text;
    EXPECT_FALSE(named(VelloraHelpPage::kVideo));  // no video resource

    ASSERT_TRUE(click(named(VelloraHelpPage::kDone)));
    ASSERT_TRUE(VelloraRunMainLoopUntil([&] { return !chrome->helpPage(); }, 10));
    EXPECT_FALSE(named(VelloraHelpPage::kPage));
    EXPECT_FALSE(tool->isHelpShowing());
    EXPECT_EQ(tool->selectedToolButtons(), (std::set<std::string> {"tool.eraser"}));

    // A page with a video plays it; a page that does not exist shows nothing.
    const auto scratch = std::filesystem::temp_directory_path() / ("vellora-help-" + std::to_string(getpid()));
    std::filesystem::create_directories(scratch);
    std::ofstream(scratch / "ClipHelp.md") << "# Clip\nWatch this.";
    std::ofstream(scratch / "ClipHelp.webm") << "not decoded in this test";
    VelloraHelpPage page(GTK_OVERLAY(canvas->widget()), scratch, {});
    EXPECT_FALSE(page.show("MissingHelp", 0));
    EXPECT_FALSE(page.shown());
    ASSERT_TRUE(page.show("ClipHelp", 0));
    GtkWidget* video = findNamed(page.widget(), VelloraHelpPage::kVideo);
    ASSERT_TRUE(GTK_IS_VIDEO(video));
    GFile* file = gtk_video_get_file(GTK_VIDEO(video));
    ASSERT_TRUE(file);
    gchar* path = g_file_get_path(file);
    EXPECT_EQ(std::filesystem::path(path), scratch / "ClipHelp.webm");
    g_free(path);
    EXPECT_TRUE(gtk_video_get_loop(GTK_VIDEO(video)));
    std::filesystem::remove_all(scratch);
}

// Both idioms from the same code: every button keeps a finger-sized target;
// the phone has no brush control. Set VELLORA_CHROME_SCREENSHOTS to a folder
// to look at the result.
TEST_F(VelloraToolChromeTest, TabletAndPhoneLayoutsKeepFingerSizedTargets)
{
    struct Case {
        int width, height;
        VelloraToolChromeLayout layout;
        const char* file;
    };
    const Case cases[] = {
        {1280, 800, VelloraToolChromeLayout::Tablet, "chrome-tablet"},
        {400, 800, VelloraToolChromeLayout::Phone, "chrome-phone"},
    };
    for (const Case& c : cases) {
        present(c.width, c.height);
        EXPECT_EQ(chrome->layout(), c.layout);
        tool->undoPossible = tool->redoPossible = true;
        tool->updateButtons();
        tool->setChanged(true);
        if (c.layout == VelloraToolChromeLayout::Tablet)
            tool->brushControlPressed();
        VelloraRunMainLoopUntil([] { return false; }, 0.6);
        for (const char* name : kButtons) {
            GtkWidget* widget = named(name);
            if (c.layout == VelloraToolChromeLayout::Phone && name == std::string(QBToolControl::kBrushControlButton)) {
                EXPECT_FALSE(targetable(widget));
                continue;
            }
            const auto frame = chrome->controlFrame(name);
            ASSERT_TRUE(frame) << name;
            EXPECT_GE(frame->width, 44) << name << " at " << c.width;
            EXPECT_GE(frame->height, 44) << name << " at " << c.width;
            // Inside the canvas, not cut by its edges.
            EXPECT_GE(frame->x, 0) << name;
            EXPECT_LE(frame->x + frame->width, c.width) << name;
            EXPECT_TRUE(targetable(widget)) << name << " at " << c.width;
        }
        EXPECT_EQ(gtk_widget_get_visible(named(QBToolControl::kBrushControl)),
            c.layout == VelloraToolChromeLayout::Tablet);
        if (const char* folder = std::getenv("VELLORA_CHROME_SCREENSHOTS")) {
            chrome->showTip(QBToolTip::TwoFingerNavigation, QBToolControl::kDefaultTool);
            VelloraRunMainLoopUntil([] { return false; }, 0.6);
            screenshot(std::filesystem::path(folder) / (std::string(c.file) + ".png"));
            chrome->showHelp(tool->helpFilename(), 0);
            VelloraRunMainLoopUntil([] { return false; }, 0.6);
            screenshot(std::filesystem::path(folder) / (std::string(c.file) + "-help.png"));
        }
        TearDown();
        window = nullptr;
        tool.reset();
        journal.clear();
    }
}

}  // namespace

// The palette's images are drawn for two-times screens (88 px for a
// 44-point button): the strip must still be as tall as its buttons, not as
// its images' pixels, or its card covers the face above it.
TEST_F(VelloraToolChromeTest, AStripOfTwoTimesImagesIsAsTallAsItsButtons)
{
    present(1280, 800);
    chrome->setImageButtonStrip("palette", {{"button0.png"}, {"button1.png"}, {"button2.png"}});
    GtkWidget* strip = named("palette");
    ASSERT_NE(strip, nullptr);
    gtk_widget_set_visible(strip, TRUE);
    gtk_widget_set_opacity(strip, 1);
    ASSERT_TRUE(VelloraRunMainLoopUntil([&] { return gtk_widget_get_height(strip) > 0; }, 5));
    const int height = gtk_widget_get_height(strip);
    EXPECT_GE(height, VelloraImageButtonStrip::kImageSize);
    EXPECT_LT(height, 2 * VelloraImageButtonStrip::kImageSize) << "the strip took its images' pixel height";
    GtkWidget* button = named("palette.0");
    ASSERT_NE(button, nullptr);
    EXPECT_LT(gtk_widget_get_height(button), 2 * VelloraImageButtonStrip::kImageSize);
}

// A finger operating near the bottom bar fades it (and only what is near)
// out of the way, and it comes back when the operation ends.
TEST_F(VelloraToolChromeTest, WhatIsNearTheFingerFadesWhileItOperatesAndComesBackAfter)
{
    present(1280, 800);
    GtkWidget* top = named(QBToolControl::kTopView);
    GtkWidget* bottom = named(QBToolControl::kBottomView);
    ASSERT_TRUE(top && bottom);
    graphene_rect_t bar;
    ASSERT_TRUE(gtk_widget_compute_bounds(bottom, canvas->widget(), &bar));
    tool->setDuringOngoingOperation(true);
    // 30 points above the bar: within the 50-point margin.
    tool->featureOperatedInPoint({640, bar.origin.y - 30});
    ASSERT_TRUE(VelloraRunMainLoopUntil([&] { return gtk_widget_get_opacity(bottom) == 0; }, 5));
    EXPECT_EQ(gtk_widget_get_opacity(top), 1) << "the top bar is far from the finger";
    // A point in the middle of the canvas hides nothing more.
    tool->featureOperatedInPoint({640, 400});
    VelloraRunMainLoopUntil([] { return false; }, 0.3);
    EXPECT_EQ(gtk_widget_get_opacity(top), 1);
    tool->setDuringOngoingOperation(false);
    ASSERT_TRUE(VelloraRunMainLoopUntil([&] { return gtk_widget_get_opacity(bottom) == 1; }, 5));
}
