/*
 * Keeps the chrome's CSS as two embedded style sheets and installs them on a display. The main
 * sheet styles the bars, round and tool buttons, cards, sliders, balloons, the help overlay and
 * the demo tips, with a "phone" class shrinking bars and tool buttons and a "selected" class
 * marking the current tool or strip entry in the accent colour. The second sheet is added only on
 * displays without a compositor and takes shadows, borders and rounded corners off popups.
 * installOn records each provider on the display, so a second call does nothing.
 */
#include "apps/Vellora/chrome/VelloraChromeStyle.h"

namespace VelloraChromeStyle {

namespace {

// Amber reads as "active" over skin tones without looking like a warning.
constexpr const char* kStyleSheet = R"css(
.vellora-chrome-bar {
  background-color: rgba(17, 17, 19, 0.84);
  color: #f2f2f2;
}
.vellora-chrome-top {
  min-height: 64px;
  padding: 0 12px;
  border-bottom: 1px solid rgba(255, 255, 255, 0.06);
}
.vellora-chrome-bottom {
  min-height: 84px;
  padding: 4px 16px;
  border-top: 1px solid rgba(255, 255, 255, 0.06);
}
.vellora-chrome-top.phone { min-height: 56px; padding: 0 6px; }
.vellora-chrome-bottom.phone { min-height: 72px; padding: 2px 4px; }
.vellora-chrome-title {
  font-size: 17px;
  font-weight: 700;
  letter-spacing: 0.02em;
  color: #ffffff;
}
.phone .vellora-chrome-title { font-size: 15px; }

button.vellora-chrome-round {
  min-width: 48px;
  min-height: 48px;
  padding: 0;
  border-radius: 999px;
  background: rgba(255, 255, 255, 0.08);
  color: #f2f2f2;
  box-shadow: none;
}
button.vellora-chrome-round:hover { background: rgba(255, 255, 255, 0.16); }
button.vellora-chrome-round:active { background: rgba(255, 255, 255, 0.24); }
button.vellora-chrome-accept { background: #f5b342; color: #1a1a1a; }
button.vellora-chrome-accept:hover { background: #ffc45e; }
button.vellora-chrome-accept:active { background: #d99a2b; }

button.vellora-tool-button {
  min-width: 68px;
  min-height: 64px;
  padding: 4px 6px;
  border-radius: 16px;
  background: none;
  box-shadow: none;
  color: rgba(255, 255, 255, 0.80);
}
.phone button.vellora-tool-button { min-width: 56px; min-height: 60px; padding: 2px 2px; }
button.vellora-tool-button label { font-size: 11px; font-weight: 600; }
button.vellora-tool-button:hover { background: rgba(255, 255, 255, 0.07); }
button.vellora-tool-button:active { background: rgba(255, 255, 255, 0.14); }
button.vellora-tool-button.selected { background: rgba(245, 179, 66, 0.16); color: #f5b342; }
button.vellora-tool-button:disabled { color: rgba(255, 255, 255, 0.30); }

.vellora-chrome-card {
  background-color: rgba(20, 20, 23, 0.90);
  border-radius: 18px;
  padding: 10px 18px;
  border: 1px solid rgba(255, 255, 255, 0.07);
  box-shadow: 0 6px 18px rgba(0, 0, 0, 0.35);
}
.vellora-chrome-card.vellora-strip { padding: 6px 8px; border-radius: 16px; }
button.vellora-strip-button {
  padding: 3px;
  border-radius: 12px;
  background: none;
  box-shadow: none;
  border: 2px solid transparent;
  color: rgba(255, 255, 255, 0.80);
}
button.vellora-strip-button label { font-size: 11px; font-weight: 600; }
button.vellora-strip-button:hover { background: rgba(255, 255, 255, 0.08); }
button.vellora-strip-button:focus-visible { outline: 2px solid rgba(255, 255, 255, 0.55); outline-offset: 1px; }
button.vellora-strip-button.selected { border-color: #f5b342; color: #f5b342; }
.vellora-strip-image { border-radius: 8px; }
.vellora-slider-title {
  color: #ffffff;
  font-size: 13px;
  font-weight: 700;
  text-shadow: 0 1px rgba(0, 0, 0, 0.30);
}
scale.vellora-slider { min-height: 44px; }
scale.vellora-slider trough { background-color: rgba(255, 255, 255, 0.18); min-height: 4px; }
scale.vellora-slider highlight { background-color: #f5b342; }
scale.vellora-slider slider {
  min-width: 22px; min-height: 22px;
  background: #ffffff; border: none;
  box-shadow: 0 1px 4px rgba(0, 0, 0, 0.5);
}

popover.vellora-balloon > contents {
  background-color: #f5b342;
  color: #1a1a1a;
  border-radius: 14px;
  padding: 8px 14px;
  box-shadow: 0 4px 14px rgba(0, 0, 0, 0.4);
}
popover.vellora-balloon > arrow { background-color: #f5b342; border: none; }
popover.vellora-balloon label { font-weight: 600; font-size: 13px; }

.vellora-help-scrim { background-color: rgba(0, 0, 0, 0.42); }
.vellora-help-scrim.opaque { background-color: rgba(0, 0, 0, 0.62); }
.vellora-help-card scrolledwindow > undershoot.bottom {
  background: linear-gradient(to top, #1d1d21, rgba(29, 29, 33, 0));
}
.vellora-help-card scrolledwindow > undershoot.top {
  background: linear-gradient(to bottom, #1d1d21, rgba(29, 29, 33, 0));
}
.vellora-help-card {
  background-color: #1d1d21;
  color: #ececec;
  border-radius: 22px;
  padding: 20px 24px;
  border: 1px solid rgba(255, 255, 255, 0.08);
  box-shadow: 0 10px 30px rgba(0, 0, 0, 0.5);
}
.vellora-help-title { font-size: 22px; font-weight: 800; color: #ffffff; }
.vellora-help-text { font-size: 15px; color: rgba(255, 255, 255, 0.86); }

button.vellora-demo-tip {
  min-height: 0;
  padding: 6px 16px;
  border-radius: 999px;
  background-color: rgba(17, 17, 19, 0.86);
  color: #ffffff;
  font-weight: 600;
  box-shadow: 0 2px 8px rgba(0, 0, 0, 0.35);
}
button.vellora-demo-tip:hover { background-color: rgba(44, 44, 48, 0.92); }
button.vellora-demo-tip:active { background-color: rgba(64, 64, 70, 0.94); }
.vellora-demo-tips-card {
  background-color: rgba(17, 17, 19, 0.88);
  color: #f2f2f2;
  border-radius: 20px;
  padding: 10px 10px 10px 20px;
  box-shadow: 0 4px 14px rgba(0, 0, 0, 0.35);
}
)css";

// Where no compositor runs, a popup's translucent pixels (its shadow, rounded
// corners and the band beside its arrow) show as black: popups there are
// plain opaque rectangles.
constexpr const char* kOpaquePopupSheet = R"css(
popover.background > contents { box-shadow: none; border-radius: 0; border-style: none; }
popover.vellora-balloon > contents { box-shadow: none; border-radius: 0; border-style: none; }
)css";

}  // namespace

// A null display counts as needing nothing, so callers may pass one without checking.
bool popupsNeedOpaque(GdkDisplay* display)
{
    return display && !gdk_display_is_composited(display);
}

void fitPopoverToDisplay(GtkPopover* popover, GdkDisplay* display)
{
    // Otherwise the arrow is left as it is; this only ever removes it.
    if (popupsNeedOpaque(display))
        gtk_popover_set_has_arrow(popover, FALSE);
}

void installOn(GdkDisplay* display)
{
    // The stored provider marks the display as set up; null displays are skipped.
    if (!display || g_object_get_data(G_OBJECT(display), "vellora-chrome-style"))
        return;
    GtkCssProvider* provider = gtk_css_provider_new();
    // Length -1: the sheet is read up to its terminating NUL.
    gtk_css_provider_load_from_data(provider, kStyleSheet, -1);
    // Application priority puts these rules above the theme's for the same selectors.
    gtk_style_context_add_provider_for_display(display, GTK_STYLE_PROVIDER(provider),
        GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // The display keeps the provider for its lifetime.
    g_object_set_data_full(G_OBJECT(display), "vellora-chrome-style", provider, g_object_unref);
    // Checked once, when the display is first set up.
    if (popupsNeedOpaque(display)) {
        GtkCssProvider* opaque = gtk_css_provider_new();
        gtk_css_provider_load_from_data(opaque, kOpaquePopupSheet, -1);
        // One step above the main sheet, so its flat popup rules win over the balloon's rounded,
        // shadowed contents.
        gtk_style_context_add_provider_for_display(display, GTK_STYLE_PROVIDER(opaque),
            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
        // Kept under its own key and owned by the display like the main provider.
        g_object_set_data_full(G_OBJECT(display), "vellora-opaque-popups", opaque, g_object_unref);
    }
}

}  // namespace VelloraChromeStyle
