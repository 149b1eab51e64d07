/*
 * Computes and compares entry fingerprints with OpenSSL's one-shot EVP_Digest. of() hashes each
 * stream that is present. hasShapeOf() compares only the codec, the streams' presence and their
 * lengths. matches() adds the SHA-256 comparison and hashes the candidate's streams again on every
 * call.
 */
#include "common/QBKit/undo/QBUndoQueueFingerprint.h"

#include "common/QBKit/image/QBCompressedImage.h"

#include <openssl/evp.h>

namespace {

using Stream = std::optional<QBCompressedImage::Bytes>;
using Expected = std::optional<QBUndoQueueStreamFingerprint>;

// Null when OpenSSL fails or returns a digest of any length other than kSHA256Length. Every digest
// kept is therefore exactly 32 bytes.
std::optional<std::vector<uint8_t>> sha256(const QBCompressedImage::Bytes& bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1
        || length != QBUndoQueueEntryFingerprint::kSHA256Length)
        return std::nullopt;
    return std::vector<uint8_t>(digest, digest + length);
}

// False only when a digest was needed and could not be made.
bool fingerprintStream(const Stream& stream, Expected& into)
{
    // An absent stream, such as no alpha, leaves `into` empty and still succeeds. Presence is
    // recorded by whether the optional is set.
    if (!stream)
        return true;
    auto digest = sha256(*stream);
    if (!digest)
        return false;
    into = QBUndoQueueStreamFingerprint {stream->size(), std::move(*digest)};
    return true;
}

bool streamHasShape(const Expected& expected, const Stream& stream)
{
    // Present on one side and absent on the other fails. For example, an alpha fingerprint of
    // length 1000 against a picture without alpha gives false; both absent passes.
    if (expected.has_value() != stream.has_value())
        return false;
    return !expected || expected->length == stream->size();
}

bool streamMatches(const Expected& expected, const Stream& stream)
{
    if (!streamHasShape(expected, stream))
        return false;
    if (!expected)
        return true;
    // A digest that cannot be made counts as a mismatch, so the entry reads as lost.
    const auto digest = sha256(*stream);
    return digest && *digest == expected->sha256;
}

}  // namespace

std::optional<QBUndoQueueEntryFingerprint> QBUndoQueueEntryFingerprint::of(const QBCompressedImage& image)
{
    QBUndoQueueEntryFingerprint fingerprint;
    fingerprint.codec = image.codec;
    // If either stream cannot be hashed, the whole fingerprint is dropped. The entry then carries
    // none, and matchesFingerprint accepts any picture for it.
    if (!fingerprintStream(image.data, fingerprint.data) || !fingerprintStream(image.alpha, fingerprint.alpha))
        return std::nullopt;
    return fingerprint;
}

bool QBUndoQueueEntryFingerprint::hasShapeOf(const QBCompressedImage& image) const
{
    return codec == image.codec && streamHasShape(data, image.data) && streamHasShape(alpha, image.alpha);
}

bool QBUndoQueueEntryFingerprint::matches(const QBCompressedImage& image) const
{
    // The codec is compared first and && stops at the first difference, so alpha is hashed only
    // after the data stream matched.
    return codec == image.codec && streamMatches(data, image.data) && streamMatches(alpha, image.alpha);
}
