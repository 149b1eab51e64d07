#pragma once
// Turns the GLib main loop until the condition holds; false after `seconds`
// (a guard against hanging, not a measurement).
#include <glib.h>

#include <chrono>
#include <functional>

inline bool QBCameraRunUntil(const std::function<bool()>& condition, double seconds = 20)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        g_main_context_iteration(nullptr, FALSE);
        g_usleep(1000);
    }
    return true;
}
