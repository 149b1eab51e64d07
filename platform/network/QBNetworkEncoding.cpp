/*
 * Wraps OpenSSL for SHA-256 digests and HMAC-SHA256, and adds hex, Base64, percent-encoding and
 * random UUID text. The digest functions return raw bytes in a std::string and throw
 * std::runtime_error when OpenSSL reports failure; sha256Hex composes sha256 with hexLowercase.
 * base64Decode checks the text itself before OpenSSL decodes it, because EVP_DecodeBlock is more
 * lenient.
 */
#include "platform/network/QBNetworkEncoding.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <array>
#include <cstdio>
#include <random>
#include <stdexcept>

namespace QBNetworkEncoding {

std::string sha256(std::string_view bytes)
{
    // EVP_MAX_MD_SIZE fits any digest; length receives the real size, 32 for SHA-256.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 is not available");
    return std::string(reinterpret_cast<const char*>(digest), length);
}

std::string sha256Hex(std::string_view bytes)
{
    return hexLowercase(sha256(bytes));
}

std::string hmacSha256(std::string_view key, std::string_view message)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // The key length is narrowed to int for HMAC, and a null return means failure.
    if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
            reinterpret_cast<const unsigned char*>(message.data()), message.size(), digest, &length))
        throw std::runtime_error("HMAC-SHA256 is not available");
    return std::string(reinterpret_cast<const char*>(digest), length);
}

std::string hexLowercase(std::string_view bytes)
{
    // Each byte becomes two characters, high nibble first: 0x3A gives "3a".
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (unsigned char byte : bytes) {
        text += digits[byte >> 4];
        text += digits[byte & 0xf];
    }
    return text;
}

std::string base64Encode(std::string_view bytes)
{
    if (bytes.empty())
        return {};
    // Four characters per started group of three bytes, so 5 bytes give 4*((5+2)/3) = 8
    // characters; resize keeps the count EVP_EncodeBlock returns.
    std::string text(4 * ((bytes.size() + 2) / 3), '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
        reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    text.resize(static_cast<size_t>(written));
    return text;
}

std::optional<std::string> base64Decode(std::string_view text)
{
    // Canonical Base64 comes in whole four-character groups, so any other length fails; empty text
    // decodes to empty bytes.
    if (text.size() % 4 != 0)
        return std::nullopt;
    if (text.empty())
        return std::string();
    // EVP_DecodeBlock accepts stray whitespace and returns the padded length;
    // stored data is written by base64Encode, so anything else is damage.
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
        // '=' is accepted only in the last two positions and only as a suffix: "QQ==" and "QUI="
        // pass, while "QQ=A" fails because its '=' is followed by another character.
        const bool padding = c == '=' && i >= text.size() - 2 && (i == text.size() - 1 || text[i + 1] == '=');
        if (!plain && !padding)
            return std::nullopt;
    }
    // EVP_DecodeBlock counts three bytes per group, padding included, so the padding is subtracted
    // afterwards: "QQ==" decodes to 3, minus 2 padding gives 1 byte.
    std::string bytes(3 * text.size() / 4, '\0');
    const int decoded = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
        reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (decoded < 0)
        return std::nullopt;
    size_t padding = 0;
    if (text.back() == '=')
        padding = text[text.size() - 2] == '=' ? 2 : 1;
    bytes.resize(static_cast<size_t>(decoded) - padding);
    return bytes;
}

std::string randomUUID()
{
    std::array<unsigned char, 16> bytes {};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
        // Identifiers only need to be distinct, not secret.
        std::random_device device;
        for (auto& byte : bytes)
            byte = static_cast<unsigned char>(device());
    }
    // Marks version 4 in the high nibble of byte 6 and the variant in the top two bits of byte 8;
    // the remaining bits stay random.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80);
    // 36 characters plus the terminator; %02X gives upper-case hex in groups of 8-4-4-4-12.
    char text[37];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X",
        bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9],
        bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    return text;
}

std::string percentEncode(std::string_view text, bool keepSlash)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string encoded;
    // Iterating as unsigned char keeps bytes above 0x7F positive so they index the hex table.
    // UTF-8 'é' becomes "%C3%A9", a space becomes "%20", and '/' becomes "%2F" unless keepSlash.
    for (unsigned char c : text) {
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'
            || c == '_' || c == '.' || c == '~';
        if (unreserved || (keepSlash && c == '/')) {
            encoded += static_cast<char>(c);
        } else {
            encoded += '%';
            encoded += digits[c >> 4];
            encoded += digits[c & 0xf];
        }
    }
    return encoded;
}

}  // namespace QBNetworkEncoding
