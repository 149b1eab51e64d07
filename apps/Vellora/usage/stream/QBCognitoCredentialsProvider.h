#pragma once
// Anonymous credentials from an identity pool: GetId gives this installation
// an identity, GetCredentialsForIdentity turns it into temporary keys.
// Both the identity and the keys are kept in memory only, so every process
// starts with a fresh identity; nothing of them reaches logs or files.
// Thread-safe: one fetch at a time, the rest wait for its result.
#include "apps/Vellora/usage/stream/QBAWSSignatureV4.h"

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

struct QBCognitoConfiguration {
    std::string endpoint;        // "https://cognito-identity.<region>.amazonaws.com/" or a loopback stand-in
    std::string identityPoolId;  // "<region>:<uuid>"
    long connectTimeoutMilliseconds = 10000;
    long timeoutMilliseconds = 30000;
    std::string caFile;
};

class QBCognitoCredentialsProvider {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    explicit QBCognitoCredentialsProvider(QBCognitoConfiguration configuration, Clock clock = nullptr);

    // The region part of a pool identifier ("us-west-2:…" → "us-west-2"), or empty.
    static std::string regionOfIdentityPool(const std::string& identityPoolId);
    static std::string defaultEndpointForRegion(const std::string& region);

    // Credentials valid for at least another five minutes, fetched when the
    // ones held are missing or close to expiring. Nothing on failure, with
    // a reason in error that names no secret.
    std::optional<QBAWSCredentials> credentials(std::string* error);
    // Forgets the keys (the stream service refused them); the identity stays.
    void invalidateCredentials();

private:
    std::optional<std::string> callService(const std::string& operation, const std::string& body, std::string* error);

    QBCognitoConfiguration configuration_;
    Clock clock_;
    std::mutex mutex_;
    std::string identityId_;
    std::optional<QBAWSCredentials> credentials_;
};
