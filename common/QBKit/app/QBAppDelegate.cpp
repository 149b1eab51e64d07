#include "QBKit/app/QBAppDelegate.h"

#include "QBKit/app/QBSafeOperation.h"
#include "QBKit/base/QBInternalInconsistency.h"

#include <algorithm>

namespace {

std::atomic<QBAppDelegate*> currentDelegate {nullptr};

}  // namespace

QBAppDelegate* QBAppDelegate::appDelegate()
{
    return currentDelegate.load();
}

QBAppDelegate::QBAppDelegate()
{
    QBAppDelegate* expected = nullptr;
    if (!currentDelegate.compare_exchange_strong(expected, this))
        QBRaiseInternalInconsistency("An application delegate already exists");
}

QBAppDelegate::~QBAppDelegate()
{
    QBAppDelegate* expected = this;
    currentDelegate.compare_exchange_strong(expected, nullptr);
}

void QBAppDelegate::addSafeOperation(std::shared_ptr<QBSafeOperation> operation)
{
    std::lock_guard lock(queueMutex_);
    safeOperations_.push_back(std::move(operation));
}

void QBAppDelegate::removeSafeOperation(const QBSafeOperation* operation)
{
    std::lock_guard lock(queueMutex_);
    auto found = std::find_if(safeOperations_.begin(), safeOperations_.end(),
        [operation](const auto& queued) { return queued.get() == operation; });
    if (found != safeOperations_.end())
        safeOperations_.erase(found);
}

size_t QBAppDelegate::safeOperationCount() const
{
    std::lock_guard lock(queueMutex_);
    return safeOperations_.size();
}

void QBAppDelegate::markInForegroundHeadless()
{
    inBackground_ = false;
    inForeground_ = true;
    safeOperationAllowed_ = true;
    drainSafeOperations();
}

void QBAppDelegate::holdQueuedSafeOperations()
{
    std::lock_guard lock(queueMutex_);
    for (const auto& operation : safeOperations_)
        operation->setWaitForBackgroundMechanism(true);
}

void QBAppDelegate::drainSafeOperations()
{
    while (!inBackground_) {
        std::shared_ptr<QBSafeOperation> operation;
        {
            std::lock_guard lock(queueMutex_);
            if (safeOperations_.empty())
                return;
            operation = std::move(safeOperations_.front());
            safeOperations_.pop_front();
        }
        // Outside the lock: the block may make safe operations of its own.
        if (operation->isReady() && !operation->isCancelled())
            operation->start();
    }
}
