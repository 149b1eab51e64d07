#include "common/QBKit/app/QBHeadlessApplication.h"

#include "platform/gl/QBEGLContext.h"

namespace {

class HeadlessGLContext : public QBAppGLContext {
public:
    explicit HeadlessGLContext(std::unique_ptr<QBEGLContext> context) : context_(std::move(context)) {}
    bool makeCurrent() override { return context_->makeCurrent(); }
    QBEGLContext* egl() const { return context_.get(); }

private:
    std::unique_ptr<QBEGLContext> context_;
};

// Programs are made once per process; every headless context shares them
// with this first one, kept for the life of the process, so that a process
// that launches a second application (tests) still finds them valid.
const QBEGLContext* rootContext(std::string* error)
{
    static std::unique_ptr<QBEGLContext> root = QBEGLContext::createHeadless(error);
    return root.get();
}

}  // namespace

QBHeadlessApplication::QBHeadlessApplication(std::string* error)
{
    const QBEGLContext* root = rootContext(error);
    auto egl = root ? QBEGLContext::createHeadless(error, root) : nullptr;
    std::unique_ptr<HeadlessGLContext> context;
    if (egl) {
        context_ = egl.get();
        context = std::make_unique<HeadlessGLContext>(std::move(egl));
    }
    applicationDidFinishLaunching(std::move(context));
}

QBHeadlessApplication::~QBHeadlessApplication() = default;
