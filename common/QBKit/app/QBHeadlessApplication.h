#pragma once
// The application delegate of a process without a window (tests, benchmarks,
// batch work): the one GL context is an EGL surfaceless context, made and
// made current at launch.
#include "common/QBKit/app/QBAppDelegate.h"

#include <memory>
#include <string>

class QBEGLContext;

class QBHeadlessApplication : public QBAppDelegate {
public:
    // Launches at once; `error` says why when no context could be made.
    explicit QBHeadlessApplication(std::string* error = nullptr);
    ~QBHeadlessApplication() override;

    bool hasGLContext() const { return context_ != nullptr; }
    QBEGLContext* eglContext() const { return context_; }

private:
    QBEGLContext* context_ = nullptr;  // owned through the delegate's glContext
};
