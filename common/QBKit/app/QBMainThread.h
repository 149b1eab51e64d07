#pragma once
// The main thread runs a GLib main loop (in the application and headless
// alike); work that must happen there (GL, interface) is posted to it.
#include <chrono>
#include <functional>

namespace QBMainThread {

// Runs `work` on the main loop's thread, later (never inside this call).
void post(std::function<void()> work);
// Runs main-loop iterations on the calling (main) thread until `done` holds
// or the time runs out; for headless code and tests. Returns whether it held.
bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(30));

}  // namespace QBMainThread
