/*
 * Records analytics events on this machine by handing each one, as a JSON object, to a sink
 * function. sendEvent builds the object and copies the sink under the tracker's mutex; if no sink
 * was set, it installs the file sink on first use. It calls the sink only after releasing the
 * lock. The file sink appends whole lines, and moves a file that would grow past its limit aside
 * to a ".1" name.
 */
#include "apps/Vellora/usage/QBAnalyticsTracker.h"

#include "common/QBKit/base/QBLogger.h"
#include "apps/Vellora/usage/KinesisEventProducer.h"
#include "platform/storage/QBXDGDirectories.h"

#include <fcntl.h>
#include <unistd.h>

#include <memory>

namespace {

// A missing string is written as null under its key rather than leaving the key out.
nlohmann::json orNull(const std::optional<std::string>& value)
{
    return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

QBAnalyticsTracker::Sink defaultSink()
{
    return QBAnalyticsTracker::jsonLinesFileSink(QBXDGDirectories::cacheDirectory() / QBAnalyticsTracker::kEventsFileName);
}

}  // namespace

QBAnalyticsTracker& QBAnalyticsTracker::defaultTracker()
{
    static QBAnalyticsTracker tracker;
    return tracker;
}

QBAnalyticsTracker::Sink QBAnalyticsTracker::jsonLinesFileSink(std::filesystem::path file, size_t maxBytes)
{
    // One mutex is shared by every copy of this sink; a second sink made for the same file gets
    // its own.
    auto mutex = std::make_shared<std::mutex>();
    return [file = std::move(file), maxBytes, mutex](const nlohmann::json& hit) {
        const std::string line = hit.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
        std::lock_guard lock(*mutex);
        std::error_code error;
        std::filesystem::create_directories(file.parent_path(), error);
        const auto size = std::filesystem::file_size(file, error);
        // A missing file fails file_size and is just created. Otherwise, with the 1 MiB default, a
        // 1,048,500-byte file plus a 100-byte line makes 1,048,600, which is over 1,048,576. The
        // file then becomes file.1, replacing any older one, and the line starts a new file.
        if (!error && size + line.size() > maxBytes)
            std::filesystem::rename(file, file.string() + ".1", error);
        // One write of a whole line with O_APPEND: a reader never sees half a line
        // from us, and a crash loses at most the line being written.
        const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0 || ::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
            QBLogError("Could not record an analytics event in %s", file.c_str());
        if (fd >= 0)
            ::close(fd);
    };
}

QBAnalyticsTracker::QBAnalyticsTracker(Sink sink) : sink_(std::move(sink)) {}

void QBAnalyticsTracker::setSink(Sink sink)
{
    std::lock_guard lock(mutex_);
    sink_ = std::move(sink);
}

void QBAnalyticsTracker::setScreenName(const std::optional<std::string>& name)
{
    std::lock_guard lock(mutex_);
    screenName_ = name;
}

std::optional<std::string> QBAnalyticsTracker::screenName() const
{
    std::lock_guard lock(mutex_);
    return screenName_;
}

void QBAnalyticsTracker::sendEvent(const std::optional<std::string>& category, const std::optional<std::string>& action,
    const std::optional<std::string>& label, const std::optional<int64_t>& value)
{
    Sink sink;
    nlohmann::json hit;
    {
        std::lock_guard lock(mutex_);
        // Set lazily, so the caches directory is first touched when an event arrives;
        // setSink(nullptr) brings this path back.
        if (!sink_)
            sink_ = defaultSink();
        sink = sink_;
        hit = {
            {"hit", "event"},
            {"time", KinesisEventProducer::timestampString(std::chrono::system_clock::now())},
            {"category", orNull(category)},
            {"action", orNull(action)},
            {"label", orNull(label)},
            {"value", value ? nlohmann::json(*value) : nlohmann::json(nullptr)},
            {"screen", orNull(screenName_)},
        };
    }
    // Called outside mutex_: a slow sink does not hold up setScreenName, and a sink that sends an
    // event itself does not deadlock.
    sink(hit);
}

void QBTrackEvent(const std::optional<std::string>& category, const std::optional<std::string>& action,
    const std::optional<std::string>& label, const std::optional<int64_t>& value)
{
    QBAnalyticsTracker::defaultTracker().sendEvent(category, action, label, value);
}

void QBTrackScreen(const std::optional<std::string>& name)
{
    QBAnalyticsTracker::defaultTracker().setScreenName(name);
}
