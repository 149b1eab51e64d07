#pragma once
// Remembers the GL context current when it is made and makes it current
// again when destroyed, so that work which switches contexts (a view's
// teardown, a device query) leaves the caller's context in place.
#include <memory>

class QBGLContextGuard {
public:
    static std::unique_ptr<QBGLContextGuard> contextGuardForCurrentContext();
    QBGLContextGuard();
    ~QBGLContextGuard();
    QBGLContextGuard(const QBGLContextGuard&) = delete;
    QBGLContextGuard& operator=(const QBGLContextGuard&) = delete;

    void* guardedContext() const { return context_; }

private:
    void* display_ = nullptr;
    void* context_ = nullptr;
    void* drawSurface_ = nullptr;
    void* readSurface_ = nullptr;
};
