/*
 * Saves usage records through the recorder and submits them later, in batches, on a worker. Each
 * record is dumped to compact JSON and saved on the main loop's thread. Each save then arms the
 * submit timer, unless a valid timer is already pending. Work queued to the main loop holds a weak
 * reference to alive_, so it does nothing once the manager is destroyed. The shared instance takes
 * its loop from a process-wide slot, which must be filled before its first use.
 */
#include "apps/Vellora/usage/KinesisManager.h"

#include "common/QBKit/base/QBLogger.h"
#include "common/QBKit/device/QBFileManager.h"
#include "common/QBKit/undo/QBSerialWorker.h"
#include "platform/storage/QBUserDefaults.h"

#include <cstdlib>
#include <future>

namespace {

// Built on first call; the slot carries the loop from setSharedMainLoop to sharedInstance, guarded
// by the mutex below.
std::shared_ptr<VelloraMainLoop>& sharedMainLoopSlot()
{
    static std::shared_ptr<VelloraMainLoop> loop;
    return loop;
}

std::mutex& sharedMutex()
{
    static std::mutex mutex;
    return mutex;
}

}  // namespace

QBKinesisRecorderConfiguration KinesisManager::recorderConfiguration(const QBUserDefaults& defaults,
    const Environment& environment)
{
    // A variable that is unset or set to the empty string falls back to the defaults key:
    // VELLORA_USAGE_REGION="" still reads kRegionKey.
    auto setting = [&](const char* key, const char* variable) {
        const char* value = environment ? environment(variable) : std::getenv(variable);
        if (value && *value)
            return std::string(value);
        return defaults.stringForKey(key);
    };
    QBKinesisRecorderConfiguration configuration;
    configuration.streamEndpoint = setting(kEndpointKey, "VELLORA_USAGE_ENDPOINT");
    configuration.region = setting(kRegionKey, "VELLORA_USAGE_REGION");
    configuration.identityPoolId = setting(kIdentityPoolIdKey, "VELLORA_USAGE_IDENTITY_POOL_ID");
    configuration.identityEndpoint = setting(kIdentityEndpointKey, "VELLORA_USAGE_IDENTITY_ENDPOINT");
    // An endpoint we cannot speak to is no endpoint: the records stay here.
    for (std::string* url : {&configuration.streamEndpoint, &configuration.identityEndpoint}) {
        // An empty URL is left as it is; one that parseURL rejects is logged and emptied.
        if (!url->empty() && !QBHTTPClient::parseURL(*url)) {
            QBLogError("Usage reporting ignores the endpoint \"%s\": not an http or https URL", url->c_str());
            url->clear();
        }
    }
    return configuration;
}

std::filesystem::path KinesisManager::recorderDirectory()
{
    auto directory = QBFileManager::pathForDirectory("kinesis", QBBaseDirectoryCaches);
    return directory ? *directory : std::filesystem::temp_directory_path() / "vellora-kinesis";
}

void KinesisManager::setSharedMainLoop(std::shared_ptr<VelloraMainLoop> mainLoop)
{
    std::lock_guard lock(sharedMutex());
    sharedMainLoopSlot() = std::move(mainLoop);
}

KinesisManager& KinesisManager::sharedInstance()
{
    // The slot is read once, here; a loop set afterwards never reaches the shared instance.
    static KinesisManager* instance = [] {
        std::shared_ptr<VelloraMainLoop> loop;
        {
            std::lock_guard lock(sharedMutex());
            loop = sharedMainLoopSlot();
        }
        if (!loop) {
            QBLogWarning("Usage reporting has no main loop: records are kept but not submitted");
            // A manual loop fires timers only when its advance is called.
            loop = std::make_shared<VelloraManualMainLoop>();
        }
        auto recorder = std::make_shared<QBKinesisRecorder>(recorderDirectory(),
            recorderConfiguration(QBUserDefaults::standardUserDefaults()));
        // Lives as long as the process: never destroyed, so no worker is
        // joined while the process exits.
        return new KinesisManager(std::move(recorder), std::move(loop));
    }();
    return *instance;
}

KinesisManager::KinesisManager(std::shared_ptr<QBKinesisRecorder> recorder, std::shared_ptr<VelloraMainLoop> mainLoop)
    : recorder_(std::move(recorder)), mainLoop_(std::move(mainLoop)),
      worker_(std::make_unique<QBSerialWorker>("Usage submission"))
{
}

// Queued closures check only that alive_ still exists, which ends with this object; the timer is
// also invalidated so it cannot submit again.
KinesisManager::~KinesisManager()
{
    *alive_ = false;
    if (submitTimer_)
        submitTimer_->invalidate();
    worker_.reset();  // waits for a submission in flight
}

void KinesisManager::reportUsageEvent(const nlohmann::json& event)
{
    postJSON(event, kUsageStreamName);
}

void KinesisManager::reportDeviceInfo(const nlohmann::json& deviceInfo)
{
    postJSON(deviceInfo, kDeviceInfoStreamName);
}

void KinesisManager::reportDeviceToken(const nlohmann::json& deviceToken)
{
    postJSON(deviceToken, kDeviceTokensStreamName);
}

void KinesisManager::postJSON(const nlohmann::json& dictionary, const std::string& toStream)
{
    // Compact, and text that is not UTF-8 (a file name) replaced rather than thrown on.
    postDataOnMainThread(dictionary.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), toStream);
}

void KinesisManager::postDataOnMainThread(const std::string& data, const std::string& toStream)
{
    // On the main thread the record is saved before this returns; from any other thread, copies of
    // data and toStream are saved later by the loop, in dispatch order.
    if (mainLoop_->isMainThread()) {
        postData(data, toStream);
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    mainLoop_->dispatchAsync([this, alive, data, toStream] {
        if (alive.lock())
            postData(data, toStream);
    });
}

void KinesisManager::postData(const std::string& data, const std::string& toStream)
{
    std::string error;
    // A failed save is only logged; the submit is still scheduled for the records saved earlier.
    if (!recorder_->saveRecord(data, toStream, &error))
        QBLogError("Error saving to Kinesis: %s", error.c_str());
    scheduleSubmit();
}

void KinesisManager::scheduleSubmit()
{
    // This check is what batches the posts. With the manual loop, a post at 0 s arms a timer due
    // at 15 s. Posts at 3 s and 10 s find that timer valid and add none. The timer is invalidated
    // as it fires, so the next post arms a new one.
    if (submitTimer_ && submitTimer_->isValid())
        return;
    std::weak_ptr<bool> alive = alive_;
    submitTimer_ = mainLoop_->scheduleTimer(submitInterval(), [this, alive] {
        if (alive.lock())
            submitAllPosts();
    });
}

void KinesisManager::submitAllPosts()
{
    // The network is slow: submit on the worker, never on the main thread.
    worker_->async([recorder = recorder_] {
        const QBKinesisSubmission submission = recorder->submitAllRecords();
        if (!submission.success)
            QBLogError("Error submitting to Kinesis: %s", submission.error.c_str());
    });
}

void KinesisManager::waitForSubmissions()
{
    std::promise<void> done;
    auto finished = done.get_future();
    // A marker queued behind the earlier tasks; capturing done by reference holds because this
    // frame blocks in wait() until set_value has run.
    worker_->async([&done] { done.set_value(); });
    finished.wait();
}
