/*
 * Answers the identity service's GetId and GetCredentialsForIdentity operations over a loopback
 * responder, counting each call by its X-Amz-Target header. mode_ picks the answer: a refusal, a
 * non-HTTP reply, a non-JSON page, no answer at all, or normal answers. Normal answers carry
 * credentials that are either valid for an hour or already expired. They are given only after the
 * request's method, content type and identifiers check out.
 */
#include "apps/Vellora/usage/stream/testing/QBIdentityServiceStandIn.h"

#include <chrono>

// The responder's callback calls answer() on this object, so it uses this for as long as
// responder_ lives.
QBIdentityServiceStandIn::QBIdentityServiceStandIn()
    : responder_(std::make_unique<QBLoopbackResponder>([this](const QBLoopbackRequest& request) { return answer(request); }))
{
}

QBLoopbackReply QBIdentityServiceStandIn::answer(const QBLoopbackRequest& request)
{
    // Counts go up before the mode is consulted, so they record every attempt, failed ones
    // included.
    const std::string target = request.header("X-Amz-Target").value_or("");
    if (target == "AWSCognitoIdentityService.GetId")
        ++getIdCount_;
    else if (target == "AWSCognitoIdentityService.GetCredentialsForIdentity")
        ++getCredentialsCount_;

    switch (mode_.load()) {
    case Mode::Refuse:
        return QBLoopbackReply::json(400,
            {{"__type", "ResourceNotFoundException"}, {"message", std::string("IdentityPool '") + kIdentityPoolId + "' not found."}});
    case Mode::Garbage:
        return QBLoopbackReply::garbage("\x16\x03\x01 garbage, not HTTP\r\n\r\n");
    case Mode::NotJSON:
        return QBLoopbackReply::text(200, "<html>maintenance</html>");
    case Mode::Hang:
        return QBLoopbackReply::hang();
    case Mode::Normal:
    case Mode::ExpiredCredentials:
        break;
    }

    const auto body = request.json();
    // Only Normal and ExpiredCredentials reach here. A wrong method, a wrong content type or a
    // body that is not an object gets a SerializationException.
    if (request.method != "POST" || request.header("Content-Type") != "application/x-amz-json-1.1" || !body.is_object())
        return QBLoopbackReply::json(400, {{"__type", "SerializationException"}});
    if (target == "AWSCognitoIdentityService.GetId") {
        if (body.value("IdentityPoolId", "") != kIdentityPoolId)
            return QBLoopbackReply::json(400, {{"__type", "ResourceNotFoundException"}, {"message", "IdentityPool not found."}});
        return QBLoopbackReply::json(200, {{"IdentityId", kIdentityId}});
    }
    if (target == "AWSCognitoIdentityService.GetCredentialsForIdentity") {
        if (body.value("IdentityId", "") != kIdentityId)
            return QBLoopbackReply::json(400, {{"__type", "ResourceNotFoundException"}, {"message", "Identity not found."}});
        const double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
        // Expiration is in seconds since 1970: 60 s in the past in ExpiredCredentials mode, and an
        // hour ahead otherwise.
        const double expiration = mode_ == Mode::ExpiredCredentials ? now - 60 : now + 3600;
        return QBLoopbackReply::json(200,
            {{"IdentityId", kIdentityId},
                {"Credentials",
                    {{"AccessKeyId", kAccessKeyId}, {"SecretKey", kSecretKey}, {"SessionToken", kSessionToken},
                        {"Expiration", expiration}}}});
    }
    // Any other target, including an absent header (read as an empty string), is an unknown
    // operation.
    return QBLoopbackReply::json(400, {{"__type", "UnknownOperationException"}});
}
