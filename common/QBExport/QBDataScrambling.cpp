/*
 * Scrambles a byte buffer by XOR with a repeating key. encryptWithKey and decryptWithKey both call
 * processDataWithKey, because applying the same XOR twice gives the input back.
 */
#include "common/QBExport/QBDataScrambling.h"

#include "common/QBKit/base/QBLogger.h"

#include <algorithm>

namespace QBDataScrambling {

bool isUsableKey(const std::string& key)
{
    // Both an empty key and a key with any byte at 0x80 or above fail. For example, "ab" passes,
    // but a key holding a UTF-8 accented letter does not.
    return !key.empty()
        && std::all_of(key.begin(), key.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::vector<unsigned char> processDataWithKey(const std::vector<unsigned char>& data, const std::string& key)
{
    if (key.empty()) {
        QBLogError("Cannot scramble data with an empty key; the data is left as it is");
        return data;
    }
    if (!isUsableKey(key)) {
        // A multi-byte character would make "length in characters" and
        // "length in bytes" disagree, and the two ends could pair bytes differently.
        QBLogError("Cannot scramble data with a key that is not ASCII; the data is left as it is");
        return data;
    }
    // Example: data 41 42 43 with key "ab" (61 62) gives 20 20 22, because the key wraps back to
    // 'a' at i = 2.
    std::vector<unsigned char> result(data.size());
    const size_t keyLength = key.size();
    for (size_t i = 0; i < data.size(); ++i)
        result[i] = data[i] ^ static_cast<unsigned char>(key[i % keyLength]);
    return result;
}

std::vector<unsigned char> encryptWithKey(const std::vector<unsigned char>& data, const std::string& key)
{
    return processDataWithKey(data, key);
}

std::vector<unsigned char> decryptWithKey(const std::vector<unsigned char>& data, const std::string& key)
{
    return processDataWithKey(data, key);
}

}  // namespace QBDataScrambling
