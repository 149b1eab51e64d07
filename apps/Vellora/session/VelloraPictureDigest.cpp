/*
 * Converts picture fingerprints to and from JSON, and computes one for a raw byte buffer with
 * OpenSSL's SHA-256. Encoding writes each stream as its length plus its digest as a binary value.
 * Decoding checks every field's presence and type, requires a non-negative length and a digest of
 * exactly kSHA256Length bytes, and returns nothing rather than a partial fingerprint. ofBytes and
 * encodeStream together produce the index's entry for the imported file.
 */
#include "apps/Vellora/session/VelloraPictureDigest.h"

#include <openssl/evp.h>

namespace VelloraPictureDigest {

using json = nlohmann::json;

json encodeStream(const QBUndoQueueStreamFingerprint& stream)
{
    // json::binary keeps the digest as a byte string rather than an array of numbers, which is the
    // only form decodeStream accepts back.
    return {{"length", stream.length}, {"sha256", json::binary(stream.sha256)}};
}

std::optional<QBUndoQueueStreamFingerprint> decodeStream(const json& stored)
{
    if (!stored.is_object())
        return std::nullopt;
    const auto length = stored.find("length");
    const auto digest = stored.find("sha256");
    // Any one of these refuses the whole stream: a missing or non-integer length, a negative
    // length, a missing digest, a digest that is not binary, or a digest of any other size (a
    // 31-byte digest is refused as firmly as an absent one).
    if (length == stored.end() || !length->is_number_integer() || length->get<int64_t>() < 0 || digest == stored.end()
        || !digest->is_binary() || digest->get_binary().size() != QBUndoQueueEntryFingerprint::kSHA256Length)
        return std::nullopt;
    const auto& bytes = digest->get_binary();
    // The cast to unsigned cannot wrap because a negative length was refused above.
    return QBUndoQueueStreamFingerprint {static_cast<uint64_t>(length->get<int64_t>()),
        std::vector<uint8_t>(bytes.begin(), bytes.end())};
}

json encode(const QBUndoQueueEntryFingerprint& fingerprint)
{
    json stored = json::object();
    if (fingerprint.data)
        stored["data"] = encodeStream(*fingerprint.data);
    if (fingerprint.alpha)
        stored["alpha"] = encodeStream(*fingerprint.alpha);
    return stored;
}

std::optional<QBUndoQueueEntryFingerprint> decode(const json& stored)
{
    // The data stream is required. The alpha stream is optional, but once its key is present it
    // must decode, so a malformed alpha fails the whole fingerprint instead of being dropped.
    if (!stored.is_object() || !stored.contains("data"))
        return std::nullopt;
    QBUndoQueueEntryFingerprint fingerprint;
    fingerprint.data = decodeStream(stored["data"]);
    if (!fingerprint.data)
        return std::nullopt;
    if (stored.contains("alpha")) {
        fingerprint.alpha = decodeStream(stored["alpha"]);
        if (!fingerprint.alpha)
            return std::nullopt;
    }
    return fingerprint;
}

std::optional<QBUndoQueueStreamFingerprint> ofBytes(const std::vector<unsigned char>& bytes)
{
    // EVP_MAX_MD_SIZE holds any digest OpenSSL produces, and the length check below confirms that
    // SHA-256 actually filled kSHA256Length bytes of it.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1
        || length != QBUndoQueueEntryFingerprint::kSHA256Length)
        return std::nullopt;
    // The recorded length is the buffer's byte count, so two buffers only match when both their
    // size and their digest agree.
    return QBUndoQueueStreamFingerprint {bytes.size(), std::vector<uint8_t>(digest, digest + length)};
}

}  // namespace VelloraPictureDigest
