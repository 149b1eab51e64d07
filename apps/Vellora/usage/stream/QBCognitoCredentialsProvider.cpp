/*
 * Obtains temporary credentials from the identity service over its JSON HTTP API, in two calls.
 * GetId turns the pool id into an identity id, which is kept until the service rejects it.
 * GetCredentialsForIdentity turns that into keys, which are kept until shortly before they expire.
 * credentials() does both under one mutex, so concurrent callers wait for a single refresh and
 * then share its result. Errors are reported as text through the optional out-parameter, without
 * the service's messages.
 */
#include "apps/Vellora/usage/stream/QBCognitoCredentialsProvider.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace {

// Keys are treated as stale five minutes early: with an expiration of 12:00, a call at 11:56
// fetches new ones.
constexpr auto kRefreshMargin = std::chrono::minutes(5);

// The service's error type ("ResourceNotFoundException") without its message:
// messages can quote the identity, which is not for the log.
std::string errorType(const std::string& body)
{
    // Parsed without exceptions, so a malformed body is not an object and yields the fallback
    // text.
    const auto json = nlohmann::json::parse(body, nullptr, false);
    if (json.is_object()) {
        for (const char* key : {"__type", "code"}) {
            auto found = json.find(key);
            if (found != json.end() && found->is_string()) {
                std::string type = found->get<std::string>();
                const auto hash = type.rfind('#');
                // "prefix#NotAuthorizedException" gives "NotAuthorizedException".
                return hash == std::string::npos ? type : type.substr(hash + 1);
            }
        }
    }
    return "unrecognised error";
}

}  // namespace

QBCognitoCredentialsProvider::QBCognitoCredentialsProvider(QBCognitoConfiguration configuration, Clock clock)
    : configuration_(std::move(configuration)), clock_(clock ? std::move(clock) : Clock([] { return std::chrono::system_clock::now(); }))
{
}

std::string QBCognitoCredentialsProvider::regionOfIdentityPool(const std::string& identityPoolId)
{
    const auto colon = identityPoolId.find(':');
    // "eu-west-1:abc" gives "eu-west-1"; an id without a colon gives an empty region.
    return colon == std::string::npos ? std::string() : identityPoolId.substr(0, colon);
}

std::string QBCognitoCredentialsProvider::defaultEndpointForRegion(const std::string& region)
{
    return "https://cognito-identity." + region + ".amazonaws.com/";
}

std::optional<std::string> QBCognitoCredentialsProvider::callService(const std::string& operation,
    const std::string& body, std::string* error)
{
    QBHTTPRequest request;
    request.method = "POST";
    request.url = configuration_.endpoint;
    request.headers = {
        {"Content-Type", "application/x-amz-json-1.1"},
        {"X-Amz-Target", "AWSCognitoIdentityService." + operation},
    };
    request.body = body;
    request.connectTimeoutMilliseconds = configuration_.connectTimeoutMilliseconds;
    request.timeoutMilliseconds = configuration_.timeoutMilliseconds;
    request.maxResponseBytes = 256 * 1024;
    request.caFile = configuration_.caFile;
    const QBHTTPResponse response = QBHTTPClient::perform(request);
    // The request never completed, so the client's transport error text is passed on.
    if (!response.completed) {
        if (error)
            *error = "identity service " + operation + ": " + response.error;
        return std::nullopt;
    }
    // Only 200 counts as success. Any other status reports the code plus the error type, never the
    // body itself.
    if (response.statusCode != 200) {
        if (error)
            *error = "identity service " + operation + ": HTTP " + std::to_string(response.statusCode) + " "
                + errorType(response.body);
        return std::nullopt;
    }
    return response.body;
}

std::optional<QBAWSCredentials> QBCognitoCredentialsProvider::credentials(std::string* error)
{
    // The lock is held across the network calls below, so a second caller blocks until the refresh
    // ends.
    std::lock_guard lock(mutex_);
    const auto now = clock_();
    if (credentials_ && credentials_->expiration - kRefreshMargin > now)
        return credentials_;
    // Dropped before refreshing, so a failed refresh leaves nothing cached and the next call tries
    // again.
    credentials_.reset();

    // GetId runs only when no identity is kept, for example on the first call or after the reset
    // below.
    if (identityId_.empty()) {
        const auto body = callService("GetId", nlohmann::json {{"IdentityPoolId", configuration_.identityPoolId}}.dump(), error);
        if (!body)
            return std::nullopt;
        const auto json = nlohmann::json::parse(*body, nullptr, false);
        if (!json.is_object() || !json.contains("IdentityId") || !json["IdentityId"].is_string()
            || json["IdentityId"].get<std::string>().empty()) {
            if (error)
                *error = "identity service GetId: the answer holds no identity";
            return std::nullopt;
        }
        identityId_ = json["IdentityId"].get<std::string>();
    }

    // A local error string, so the check for rejected identities works even when the caller passes
    // no error pointer.
    std::string callError;
    const auto body = callService("GetCredentialsForIdentity", nlohmann::json {{"IdentityId", identityId_}}.dump(), &callError);
    if (!body) {
        // An identity the pool no longer knows is asked for again next time.
        if (callError.find("ResourceNotFoundException") != std::string::npos
            || callError.find("NotAuthorizedException") != std::string::npos)
            identityId_.clear();
        if (error)
            *error = callError;
        return std::nullopt;
    }
    const auto json = nlohmann::json::parse(*body, nullptr, false);
    const nlohmann::json* keys = json.is_object() && json.contains("Credentials") ? &json["Credentials"] : nullptr;
    auto text = [keys](const char* name) -> std::string {
        if (!keys || !keys->is_object() || !keys->contains(name) || !(*keys)[name].is_string())
            return {};
        return (*keys)[name].get<std::string>();
    };
    QBAWSCredentials fresh;
    fresh.accessKeyId = text("AccessKeyId");
    fresh.secretAccessKey = text("SecretKey");
    fresh.sessionToken = text("SessionToken");
    // text returns "" for any missing piece, so an answer without a Credentials object fails here.
    // This check also guarantees that keys is non-null below.
    if (fresh.accessKeyId.empty() || fresh.secretAccessKey.empty()) {
        if (error)
            *error = "identity service GetCredentialsForIdentity: the answer holds no credentials";
        return std::nullopt;
    }
    // Expiration is seconds since 1970 as a JSON number.
    if (keys->contains("Expiration") && (*keys)["Expiration"].is_number()) {
        const double seconds = (*keys)["Expiration"].get<double>();
        // Clamped so that a wild value cannot overflow the clock's range.
        if (std::isfinite(seconds) && seconds > 0 && seconds < 1e11)
            fresh.expiration = std::chrono::system_clock::time_point(
                std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::duration<double>(seconds)));
        else
            fresh.expiration = now;
    } else {
        // Without an expiration, use the keys for one request only.
        fresh.expiration = now;
    }
    // With an expiration of now, the margin test fails on the next call and new keys are fetched.
    credentials_ = fresh;
    return fresh;
}

void QBCognitoCredentialsProvider::invalidateCredentials()
{
    std::lock_guard lock(mutex_);
    // The identity id is kept, so the next credentials() call makes only the
    // GetCredentialsForIdentity request.
    credentials_.reset();
}
