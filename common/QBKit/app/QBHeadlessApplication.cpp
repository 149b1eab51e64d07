#include "QBKit/app/QBHeadlessApplication.h"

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

}  // namespace

QBHeadlessApplication::QBHeadlessApplication(std::string* error)
{
    auto egl = QBEGLContext::createHeadless(error);
    std::unique_ptr<HeadlessGLContext> context;
    if (egl) {
        context_ = egl.get();
        context = std::make_unique<HeadlessGLContext>(std::move(egl));
    }
    applicationDidFinishLaunching(std::move(context));
}

QBHeadlessApplication::~QBHeadlessApplication() = default;
