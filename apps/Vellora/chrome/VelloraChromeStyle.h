#pragma once
// The chrome's look: a dark, translucent theme of its own, so that the bars
// read well over any photograph whatever the desktop's colour scheme. Every
// rule is scoped to the chrome's own style classes.
#include <gtk/gtk.h>

namespace VelloraChromeStyle {

// Style classes.
inline constexpr const char* kBar = "vellora-chrome-bar";
inline constexpr const char* kTopBar = "vellora-chrome-top";
inline constexpr const char* kBottomBar = "vellora-chrome-bottom";
inline constexpr const char* kTitle = "vellora-chrome-title";
inline constexpr const char* kRoundButton = "vellora-chrome-round";
inline constexpr const char* kAcceptButton = "vellora-chrome-accept";
inline constexpr const char* kToolButton = "vellora-tool-button";
inline constexpr const char* kSelected = "selected";
inline constexpr const char* kCard = "vellora-chrome-card";
inline constexpr const char* kSliderTitle = "vellora-slider-title";
inline constexpr const char* kSlider = "vellora-slider";
inline constexpr const char* kBalloon = "vellora-balloon";
inline constexpr const char* kHelpScrim = "vellora-help-scrim";
inline constexpr const char* kHelpCard = "vellora-help-card";
inline constexpr const char* kHelpTitle = "vellora-help-title";
inline constexpr const char* kHelpText = "vellora-help-text";
inline constexpr const char* kStrip = "vellora-strip";
inline constexpr const char* kStripButton = "vellora-strip-button";
inline constexpr const char* kStripImage = "vellora-strip-image";
inline constexpr const char* kPhone = "phone";
inline constexpr const char* kDemoTip = "vellora-demo-tip";
inline constexpr const char* kDemoTipsCard = "vellora-demo-tips-card";

// Adds the chrome's style sheet to `display` (once per display); where no
// compositor runs, also the rules that keep popups opaque.
void installOn(GdkDisplay* display);

// Whether popups on `display` must be opaque (no compositor blends them).
bool popupsNeedOpaque(GdkDisplay* display);

// Takes the arrow off `popover` where popups must be opaque: the band beside
// an arrow is transparent.
void fitPopoverToDisplay(GtkPopover* popover, GdkDisplay* display);

}  // namespace VelloraChromeStyle
