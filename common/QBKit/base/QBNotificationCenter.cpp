/*
 * Implements notification delivery and the move-only handle that unregisters an observer.
 * Registration stores each handler behind a shared pointer under a numeric token. Posting matches
 * entries under the mutex, copies their handler pointers, and calls them after unlocking, in
 * registration order.
 */
#include "common/QBKit/base/QBNotificationCenter.h"

QBNotificationObserver& QBNotificationObserver::operator=(QBNotificationObserver&& other) noexcept
{
    // The self check keeps a self-move from removing its own registration. reset first drops
    // whatever this handle held, and clearing other stops its destructor from removing the
    // registration just taken over.
    if (this != &other) {
        reset();
        center_ = other.center_;
        token_ = other.token_;
        other.center_ = nullptr;
        other.token_ = 0;
    }
    return *this;
}

void QBNotificationObserver::reset()
{
    if (center_)
        center_->removeObserver(token_);
    center_ = nullptr;
    token_ = 0;
}

QBNotificationCenter& QBNotificationCenter::defaultCenter()
{
    // Never destroyed: an observer held by an object with static lifetime
    // removes itself from the centre when that object is destroyed at exit.
    static auto* center = new QBNotificationCenter;
    return *center;
}

QBNotificationObserver QBNotificationCenter::addObserver(const std::string& name, const void* object, Handler handler)
{
    std::lock_guard lock(mutex_);
    const uint64_t token = nextToken_++;
    // Shared ownership lets a post keep a handler alive while it runs, even if its entry is erased
    // meanwhile.
    entries_.push_back({token, name, object, std::make_shared<Handler>(std::move(handler))});
    return QBNotificationObserver(this, token);
}

void QBNotificationCenter::removeObserver(uint64_t token)
{
    std::lock_guard lock(mutex_);
    std::erase_if(entries_, [token](const Entry& entry) { return entry.token == token; });
}

void QBNotificationCenter::postNotification(const std::string& name, const void* object, nlohmann::json userInfo)
{
    std::vector<std::shared_ptr<Handler>> handlers;
    {
        std::lock_guard lock(mutex_);
        for (const Entry& entry : entries_)
            if (entry.name == name && (entry.object == nullptr || entry.object == object))
                handlers.push_back(entry.handler);
    }
    const QBNotification notification {name, object, std::move(userInfo)};
    for (const auto& handler : handlers)
        (*handler)(notification);
}
