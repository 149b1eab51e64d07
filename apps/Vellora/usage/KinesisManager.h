#pragma once
// Posts usage records to the stream service through the recorder: each
// record is saved (on disk) on the main thread at once, and a one-shot timer
// of submitInterval seconds then submits everything saved, on a worker, so
// that records posted while the timer waits go out together. Failures are
// logged; the recorder keeps what was not submitted for the next time.
//
// One per process (sharedInstance), living as long as the process. Tests
// make their own with a recorder and a manual main loop.
#include "apps/Vellora/usage/VelloraMainLoop.h"
#include "apps/Vellora/usage/stream/QBKinesisRecorder.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

class QBSerialWorker;
class QBUserDefaults;

class KinesisManager {
public:
    static constexpr const char* kUsageStreamName = "lumiq1_usage";
    static constexpr const char* kDeviceInfoStreamName = "lumiq1_device_info_log";
    static constexpr const char* kDeviceTokensStreamName = "lumiq1_device_tokens";

    // Where the stream service is: user defaults, overridden by the environment.
    static constexpr const char* kEndpointKey = "Lumiq.usage.endpoint";                  // VELLORA_USAGE_ENDPOINT
    static constexpr const char* kRegionKey = "Lumiq.usage.region";                      // VELLORA_USAGE_REGION
    static constexpr const char* kIdentityPoolIdKey = "Lumiq.usage.identityPoolId";      // VELLORA_USAGE_IDENTITY_POOL_ID
    static constexpr const char* kIdentityEndpointKey = "Lumiq.usage.identityEndpoint";  // VELLORA_USAGE_IDENTITY_ENDPOINT

    using Environment = std::function<const char*(const char*)>;
    static QBKinesisRecorderConfiguration recorderConfiguration(const QBUserDefaults& defaults,
        const Environment& environment = nullptr);
    // The queue's directory: "kinesis" in the caches directory.
    static std::filesystem::path recorderDirectory();

    // The main loop the shared instance runs on; set once, before the first
    // sharedInstance(). Without it the shared instance saves records but its
    // timer never fires.
    static void setSharedMainLoop(std::shared_ptr<VelloraMainLoop> mainLoop);
    static KinesisManager& sharedInstance();

    KinesisManager(std::shared_ptr<QBKinesisRecorder> recorder, std::shared_ptr<VelloraMainLoop> mainLoop);
    ~KinesisManager();
    KinesisManager(const KinesisManager&) = delete;
    KinesisManager& operator=(const KinesisManager&) = delete;

    double submitInterval() const { return 15.0; }
    QBKinesisRecorder& recorder() { return *recorder_; }

    void reportUsageEvent(const nlohmann::json& event);
    void reportDeviceInfo(const nlohmann::json& deviceInfo);
    void reportDeviceToken(const nlohmann::json& deviceToken);

    void postJSON(const nlohmann::json& dictionary, const std::string& toStream);
    void postDataOnMainThread(const std::string& data, const std::string& toStream);
    void postData(const std::string& data, const std::string& toStream);
    void scheduleSubmit();
    void submitAllPosts();

    // Waits for the submissions handed to the worker so far (tests, quitting).
    void waitForSubmissions();

private:
    std::shared_ptr<QBKinesisRecorder> recorder_;
    std::shared_ptr<VelloraMainLoop> mainLoop_;
    std::shared_ptr<VelloraTimer> submitTimer_;
    std::unique_ptr<QBSerialWorker> worker_;
    // Work queued to the main loop checks it, so a manager destroyed in
    // between (only ever on the main thread) is not touched.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
