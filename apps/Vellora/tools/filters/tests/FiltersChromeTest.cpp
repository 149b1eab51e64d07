// What Filters asks of the GTK chrome beyond the other tools, in a real
// display server: the strength text centred over the canvas that goes again
// by itself, the open button's title that follows the editing tool, and the
// lens question, answered or taken away unanswered.
#include "apps/Vellora/chrome/VelloraToolChromeView.h"
#include "apps/Vellora/gtk/QBGtkCanvas.h"
#include "apps/Vellora/gtk/QBGtkGLContext.h"
#include "apps/Vellora/gtk/testing/VelloraDisplayTestSupport.h"
#include "apps/Vellora/tools/filters/FiltersViewController.h"
#include "common/QBKit/app/QBAppDelegate.h"
#include "common/QBKit/app/QBGlobalState.h"
#include "common/QBKit/testing/QBTestEnvironment.h"
#include "common/QBKit/texture/QBCachedTexture.h"

#include <adwaita.h>
#include <gtest/gtest.h>

namespace {

// The chrome's side of Filters: a tool with Filters' name and open button.
class ChromeOnlyTool : public QBFeatureViewController {
public:
    // The only tool button is the local-editing open button, so the chrome builds just that one.
    explicit ChromeOnlyTool(QBViewHost& host) : QBFeatureViewController(host)
    {
        toolButtons = {FiltersViewController::kLocalEditingOpenButton};
    }
    std::string name() const override { return "Filters"; }
};

// Searches depth-first, root included, and returns the first widget whose name matches, or null.
GtkWidget* findNamed(GtkWidget* root, const std::string& name)
{
    if (name == gtk_widget_get_name(root))
        return root;
    for (GtkWidget* child = gtk_widget_get_first_child(root); child; child = gtk_widget_get_next_sibling(child))
        if (GtkWidget* found = findNamed(child, name))
            return found;
    return nullptr;
}

// Returns the first visible top-level window with this name, or null.
GtkWidget* openDialogNamed(const std::string& name)
{
    GListModel* windows = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(windows); ++i) {
        auto* window = GTK_WIDGET(g_list_model_get_item(windows, i));
        g_object_unref(window);
        if (name == gtk_widget_get_name(window) && gtk_widget_get_visible(window))
            return window;
    }
    return nullptr;
}

class FiltersChromeTest : public ::testing::Test {
protected:
    // These are created once per suite and shared by every test: one GL context, the app delegate
    // and the temporary directories.
    static inline std::shared_ptr<QBGtkGLContext> context;
    static inline std::unique_ptr<QBAppDelegate> delegate;
    static inline std::unique_ptr<QBScopedTestDirectories> directories;

    static void SetUpTestSuite()
    {
        directories = std::make_unique<QBScopedTestDirectories>();
        gtk_init();
        adw_init();
        std::string error;
        context = QBGtkGLContext::create(gdk_display_get_default(), &error);
        ASSERT_TRUE(context) << error;
        delegate = std::make_unique<QBAppDelegate>();
        delegate->markInForegroundHeadless();
    }
    static void TearDownTestSuite()
    {
        // The context is made current before the global state and the delegate go, and the
        // teardown runs in reverse order of setup.
        context->makeCurrent();
        QBGlobalState::setInstance(nullptr);
        delegate.reset();
        context.reset();
        directories.reset();
    }

    void SetUp() override
    {
        // Each test gets a fresh 900 × 700 window whose canvas shows a 400-wide, 300-high content
        // texture.
        window = gtk_window_new();
        gtk_window_set_default_size(GTK_WINDOW(window), 900, 700);
        canvas = std::make_unique<QBGtkCanvas>(context);
        gtk_window_set_child(GTK_WINDOW(window), canvas->widget());
        canvas->makeCurrent();
        canvas->view().setupWithContentTexture(
            QBCachedTexture::createWithMat(cv::Mat(300, 400, CV_8UC4, cv::Scalar(180, 140, 120, 255))));
        tool = std::make_unique<ChromeOnlyTool>(*canvas);
        // The chrome is overlaid on the canvas widget, and the tool is then given the chrome so
        // the two are linked both ways.
        chrome = std::make_unique<VelloraToolChromeView>(GTK_OVERLAY(canvas->widget()), *tool);
        tool->setChrome(chrome.get());
        gtk_window_present(GTK_WINDOW(window));
        // Waiting for the window to be mapped gives the widgets real sizes before any bounds are
        // measured.
        ASSERT_TRUE(VelloraRunMainLoopUntil([&] { return gtk_widget_get_mapped(window); }));
        chrome->animateToolIconsIn();
    }
    void TearDown() override
    {
        // The tool drops its chrome pointer before the chrome is destroyed, and the canvas is made
        // current before the tool goes. The window is destroyed and pending main-loop work drained
        // before the canvas is freed.
        if (tool)
            tool->setChrome(nullptr);
        chrome.reset();
        if (canvas)
            canvas->makeCurrent();
        tool.reset();
        gtk_window_destroy(GTK_WINDOW(window));
        VelloraRunMainLoopUntil([] { return !g_main_context_pending(nullptr); }, 5);
        canvas.reset();
    }

    GtkWidget* window = nullptr;
    std::unique_ptr<QBGtkCanvas> canvas;
    std::unique_ptr<ChromeOnlyTool> tool;
    std::unique_ptr<VelloraToolChromeView> chrome;
};

TEST_F(FiltersChromeTest, TheStrengthTextShowsOverTheMiddleOfTheCanvasAndGoesByItself)
{
    chrome->showCanvasText("Sepia: 100", 0.05, 0);
    GtkWidget* text = findNamed(window, "canvasText");
    ASSERT_TRUE(text);
    // A text that cannot be targeted lets pointer input through to the canvas.
    EXPECT_FALSE(gtk_widget_get_can_target(text)) << "a drag over it still reaches the canvas";
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(text)), "Sepia: 100");
    ASSERT_TRUE(VelloraRunMainLoopUntil([&] { return gtk_widget_get_opacity(text) > 0.99; }, 5));
    graphene_rect_t bounds;
    ASSERT_TRUE(gtk_widget_compute_bounds(text, canvas->widget(), &bounds));
    // The label's centre must lie within 2 pixels of the canvas centre on each axis.
    EXPECT_NEAR(bounds.origin.x + bounds.size.width / 2, gtk_widget_get_width(canvas->widget()) / 2.0, 2);
    EXPECT_NEAR(bounds.origin.y + bounds.size.height / 2, gtk_widget_get_height(canvas->widget()) / 2.0, 2);
    // A new text replaces it; after its hold it goes by itself.
    chrome->showCanvasText("Sepia: 80", 0.05, 0.2);
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(text)), "Sepia: 80");
    EXPECT_TRUE(VelloraRunMainLoopUntil([&] { return gtk_widget_get_opacity(text) < 0.01; }, 5));
}

TEST_F(FiltersChromeTest, TheOpenButtonsTitleFollowsTheEditingTool)
{
    GtkWidget* button = findNamed(window, FiltersViewController::kLocalEditingOpenButton);
    ASSERT_TRUE(button);
    chrome->setControlTitle(FiltersViewController::kLocalEditingOpenButton, "Apply");
    // The title is expected to be the last child of the button's content.
    GtkWidget* label = gtk_widget_get_last_child(gtk_button_get_child(GTK_BUTTON(button)));
    ASSERT_TRUE(GTK_IS_LABEL(label));
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(label)), "Apply");
    EXPECT_STREQ(gtk_widget_get_tooltip_text(button), "Apply");
}

TEST_F(FiltersChromeTest, TheLensQuestionIsAnsweredOnceOrTakenAwayUnanswered)
{
    // The question holds the message, the cancel label, the destructive label and an empty fourth
    // field.
    QBToolQuestion question {"To change the lens effect, local editing mask will be reset.", "Cancel",
        "Apply New Lens", ""};
    std::vector<bool> answers;
    chrome->askQuestion(question, [&](bool destructive) { answers.push_back(destructive); });
    GtkWidget* dialog = nullptr;
    ASSERT_TRUE(VelloraRunMainLoopUntil([&] { return (dialog = openDialogNamed("toolQuestion")) != nullptr; }, 5));
    EXPECT_STREQ(adw_message_dialog_get_body(ADW_MESSAGE_DIALOG(dialog)), question.message.c_str());
    // Answering "destructive" must call the callback exactly once with true.
    adw_message_dialog_response(ADW_MESSAGE_DIALOG(dialog), "destructive");
    EXPECT_EQ(answers, std::vector<bool>({true}));
    // A pressed button closes its dialog after the response.
    gtk_window_close(GTK_WINDOW(dialog));
    ASSERT_TRUE(VelloraRunMainLoopUntil([] { return !openDialogNamed("toolQuestion"); }, 5));

    chrome->askQuestion(question, [&](bool destructive) { answers.push_back(destructive); });
    ASSERT_TRUE(VelloraRunMainLoopUntil([&] { return openDialogNamed("toolQuestion") != nullptr; }, 5));
    // Taking the question away closes the dialog without calling the callback.
    chrome->dismissQuestion();
    EXPECT_TRUE(VelloraRunMainLoopUntil([] { return !openDialogNamed("toolQuestion"); }, 5));
    EXPECT_EQ(answers, std::vector<bool>({true})) << "a question taken away is not answered";
}

}  // namespace
