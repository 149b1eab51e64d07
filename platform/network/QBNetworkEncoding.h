#pragma once
// Digests, signatures and text encodings that the network clients share,
// all through OpenSSL's non-deprecated calls.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace QBNetworkEncoding {

// Raw digest bytes (32) and their lower-case hex text.
std::string sha256(std::string_view bytes);
std::string sha256Hex(std::string_view bytes);
std::string hmacSha256(std::string_view key, std::string_view message);

std::string hexLowercase(std::string_view bytes);

// Standard Base64 with padding, no line breaks.
std::string base64Encode(std::string_view bytes);
// Nothing for text that is not canonical standard Base64.
std::optional<std::string> base64Decode(std::string_view text);

// A random (version 4) UUID, upper-case like the platform identifiers it
// stands beside in usage records: "1B4E28BA-2FA1-41D2-883F-0016D3CCA427".
std::string randomUUID();

// RFC 3986 percent-encoding: unreserved characters stay, everything else
// becomes %XX (upper-case hex); '/' stays when keepSlash.
std::string percentEncode(std::string_view text, bool keepSlash);

}  // namespace QBNetworkEncoding
