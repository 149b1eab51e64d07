#pragma once
// Tells when a window goes out of sight (hidden, unmapped or minimised) and
// when it comes back: on Linux that is what leaving and returning to the
// foreground mean. Reports only real changes, and nothing before the window
// has been seen once (a window being built is not "going to the background").
#include <gtk/gtk.h>

#include <functional>

class VelloraWindowVisibility {
public:
    using Observer = std::function<void(bool visible)>;

    // Watches `window` for as long as this object lives (it must not outlive the window).
    VelloraWindowVisibility(GtkWindow* window, Observer observer);
    ~VelloraWindowVisibility();
    VelloraWindowVisibility(const VelloraWindowVisibility&) = delete;
    VelloraWindowVisibility& operator=(const VelloraWindowVisibility&) = delete;

    bool visible() const { return visible_; }
    // Whether a surface state counts as in sight (exposed for tests).
    static bool surfaceInSight(bool widgetVisible, bool mapped, GdkToplevelState state);

private:
    static void onRealize(GtkWidget* widget, gpointer self);
    static void onUnrealize(GtkWidget* widget, gpointer self);
    static void onChanged(GObject* object, GParamSpec* property, gpointer self);
    void watchSurface();
    void unwatchSurface();
    void update();

    GtkWindow* window_;
    GdkSurface* surface_ = nullptr;
    Observer observer_;
    bool visible_ = false;
    bool seen_ = false;
    bool closing_ = false;
};
