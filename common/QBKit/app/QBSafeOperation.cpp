#include "common/QBKit/app/QBSafeOperation.h"

#include "common/QBKit/app/QBAppDelegate.h"

std::shared_ptr<QBSafeOperation> QBSafeOperation::safeOperationWithBlock(std::function<void()> block)
{
    std::shared_ptr<QBSafeOperation> operation(new QBSafeOperation(std::move(block)));
    if (auto* delegate = QBAppDelegate::appDelegate())
        delegate->addSafeOperation(operation);
    return operation;
}

std::function<void()> QBSafeOperation::safeBlock()
{
    return [operation = shared_from_this()] { operation->runIfAllowed(); };
}

std::function<void(bool)> QBSafeOperation::safeBoolBlock()
{
    return [operation = shared_from_this()](bool) { operation->runIfAllowed(); };
}

void QBSafeOperation::runIfAllowed()
{
    auto* delegate = QBAppDelegate::appDelegate();
    if (!delegate || !delegate->safeOperationAllowed() || waitForBackgroundMechanism_)
        return;
    start();
    delegate->removeSafeOperation(this);
}

void QBSafeOperation::start()
{
    State expected = State::Ready;
    if (!state_.compare_exchange_strong(expected, State::Executing))
        return;
    if (!cancelled_ && block_) {
        // Deferred GPU work runs from timers and animation callbacks, where
        // the toolkit may have left its own renderer's context current: GL
        // objects made there would belong to the wrong context.
        if (auto* delegate = QBAppDelegate::appDelegate(); delegate && delegate->glContext())
            delegate->glContext()->makeCurrent();
        block_();
    }
    block_ = nullptr;  // whatever the block holds is released once it has run
    state_ = State::Finished;
}
