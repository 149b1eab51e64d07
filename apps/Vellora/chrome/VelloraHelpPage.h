#pragma once
// The help page of a tool: a card over the canvas with the page's text and,
// when the page has one, a short looping video. Pages are read by name,
// <name>.md (see VelloraHelpText.h) and <name>.webm, from the directory given,
// or, when none is given, from help/ among the resources (QBResources: the
// editor's page is there in the resource directory, each tool's is copied
// there from its folder by the build).
//
//   GtkOverlay "helpView"
//   ├── GtkPicture "helpBackdrop"         the canvas blurred (when given)
//   └── GtkBox "helpScrim"                dims it; a tap outside the card closes
//       └── AdwClamp
//           └── GtkBox (card)
//               ├── GtkLabel "helpTitle"  GtkButton "helpCloseButton"
//               ├── GtkScrolledWindow "helpScroller" (a scroll bar and a fade
//               │   │                    at the edge while there is more)
//               │   ├── GtkVideo "helpVideo"  (only when <name>.webm exists)
//               │   └── GtkLabel "helpText"
//               └── GtkButton "helpDoneButton"
//
// The page exists only while shown; it fades in and out.
#include "apps/Vellora/chrome/VelloraAnimation.h"

#include <gtk/gtk.h>
#include <opencv2/core/mat.hpp>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

class VelloraHelpPage {
public:
    static constexpr const char* kPage = "helpView";
    static constexpr const char* kBackdrop = "helpBackdrop";
    static constexpr const char* kScroller = "helpScroller";
    static constexpr const char* kTitle = "helpTitle";
    static constexpr const char* kText = "helpText";
    static constexpr const char* kVideo = "helpVideo";
    static constexpr const char* kClose = "helpCloseButton";
    static constexpr const char* kDone = "helpDoneButton";
    static constexpr double kCloseDuration = 0.25;

    struct Observer {
        std::function<void(double)> willAppear;
        std::function<void(double)> didDisappear;
    };

    // An empty `directory`: help/ among the resources.
    VelloraHelpPage(GtkOverlay* overlay, std::filesystem::path directory, Observer observer);
    ~VelloraHelpPage();
    VelloraHelpPage(const VelloraHelpPage&) = delete;
    VelloraHelpPage& operator=(const VelloraHelpPage&) = delete;

    // Shows page `name` over `backdrop` (RGBA, top row first; the canvas
    // blurred) or, without one, over the dimmed canvas; false (and nothing
    // shown) when it has no text.
    bool show(const std::string& name, double duration, const cv::Mat& backdrop = {});
    void hide(double duration);
    bool shown() const { return page_ != nullptr; }
    GtkWidget* widget() const { return page_; }

    std::optional<std::filesystem::path> textPath(const std::string& name) const;
    std::optional<std::filesystem::path> videoPath(const std::string& name) const;

private:
    std::optional<std::filesystem::path> pageFile(const std::string& name, const std::string& type) const;
    GtkWidget* buildPage(const std::string& title, const std::string& markup,
        const std::optional<std::filesystem::path>& video, const cv::Mat& backdrop);
    void remove();
    static void onCloseClicked(GtkButton* button, gpointer self);
    static void onScrimPressed(GtkGestureClick* gesture, int presses, double x, double y, gpointer self);

    GtkOverlay* overlay_;
    std::filesystem::path directory_;
    Observer observer_;
    GtkWidget* page_ = nullptr;
    bool closing_ = false;
    VelloraAnimation fade_;
};
