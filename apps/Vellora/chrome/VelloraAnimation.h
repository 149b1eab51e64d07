#pragma once
// One timed value animation of the chrome (fades, the icons sliding in and
// out), run by libadwaita on the widget's frame clock. It reports each value
// and, once, the end. Starting again or destroying it stops the run in
// flight without reporting its end.
//
// An unmapped widget, or a desktop with animations switched off, reaches the
// end at once: `onValue(to)` and `onDone` are then called before start()
// returns. onDone may destroy the owner of this object.
#include <gtk/gtk.h>

#include <functional>

typedef struct _AdwAnimation AdwAnimation;

class VelloraAnimation {
public:
    VelloraAnimation() = default;
    ~VelloraAnimation();
    VelloraAnimation(const VelloraAnimation&) = delete;
    VelloraAnimation& operator=(const VelloraAnimation&) = delete;

    void start(GtkWidget* widget, double from, double to, double seconds, std::function<void(double)> onValue,
        std::function<void()> onDone = nullptr);
    void stop();
    bool running() const { return animation_ != nullptr; }

private:
    static void onTick(double value, gpointer self);
    static void onFinished(AdwAnimation* animation, gpointer self);

    AdwAnimation* animation_ = nullptr;
    std::function<void(double)> onValue_;
    std::function<void()> onDone_;
};
