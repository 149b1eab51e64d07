#pragma once
// Named notifications ("Lumiq.OutOfMemory", ...) delivered synchronously on
// the posting thread to every observer of that name (and, when an observer
// names a sender, only for that sender). Observers that touch the interface
// move to the main thread themselves.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct QBNotification {
    std::string name;
    const void* object = nullptr;
    nlohmann::json userInfo;
};

class QBNotificationCenter;

// Removes its observer when destroyed; move-only.
class QBNotificationObserver {
public:
    QBNotificationObserver() = default;
    QBNotificationObserver(QBNotificationCenter* center, uint64_t token) : center_(center), token_(token) {}
    QBNotificationObserver(QBNotificationObserver&& other) noexcept { *this = std::move(other); }
    QBNotificationObserver& operator=(QBNotificationObserver&& other) noexcept;
    QBNotificationObserver(const QBNotificationObserver&) = delete;
    QBNotificationObserver& operator=(const QBNotificationObserver&) = delete;
    ~QBNotificationObserver() { reset(); }

    void reset();

private:
    QBNotificationCenter* center_ = nullptr;
    uint64_t token_ = 0;
};

class QBNotificationCenter {
public:
    using Handler = std::function<void(const QBNotification&)>;

    static QBNotificationCenter& defaultCenter();

    // object null: notifications from any sender.
    [[nodiscard]] QBNotificationObserver addObserver(const std::string& name, const void* object, Handler handler);
    void postNotification(const std::string& name, const void* object = nullptr, nlohmann::json userInfo = nullptr);

private:
    friend class QBNotificationObserver;
    void removeObserver(uint64_t token);

    struct Entry {
        uint64_t token;
        std::string name;
        const void* object;
        std::shared_ptr<Handler> handler;
    };
    std::mutex mutex_;
    std::vector<Entry> entries_;
    uint64_t nextToken_ = 1;
};
