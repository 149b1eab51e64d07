#pragma once
// The identity-pool service as a loopback responder: GetId for one known
// pool and GetCredentialsForIdentity for the identity it handed out, with
// credentials whose text is distinctive enough to search logs and files for.
// Other modes make it misbehave.
#include "platform/network/testing/QBLoopbackResponder.h"

#include <atomic>
#include <memory>
#include <string>

class QBIdentityServiceStandIn {
public:
    static constexpr const char* kIdentityPoolId = "us-west-2:7d3c8f52-1b0e-4c4a-9f6e-2a5d9b1c0e47";
    static constexpr const char* kIdentityId = "us-west-2:5e8a1f33-6c2d-4b7a-8e90-3f4c2d1b6a58";
    static constexpr const char* kAccessKeyId = "ASIAVELLORATESTKEY01";
    static constexpr const char* kSecretKey = "vellora-test-secret-4f1d9a7c2e";
    static constexpr const char* kSessionToken = "vellora-test-session-token-8b3e6d0f";

    enum class Mode {
        Normal,
        ExpiredCredentials,  // credentials that are already out of date
        Refuse,              // 400 for everything, as for an unknown pool
        Garbage,             // bytes that are not HTTP
        NotJSON,             // 200 with a body that is not JSON
        Hang,                // never answers
    };

    QBIdentityServiceStandIn();

    void setMode(Mode mode) { mode_ = mode; }
    std::string url() const { return responder_->url(); }
    size_t getIdCount() const { return getIdCount_; }
    size_t getCredentialsCount() const { return getCredentialsCount_; }

private:
    QBLoopbackReply answer(const QBLoopbackRequest& request);

    std::atomic<Mode> mode_ {Mode::Normal};
    std::atomic<size_t> getIdCount_ {0};
    std::atomic<size_t> getCredentialsCount_ {0};
    std::unique_ptr<QBLoopbackResponder> responder_;
};
