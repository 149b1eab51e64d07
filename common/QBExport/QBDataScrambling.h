#pragma once
// A repeating-key XOR over a byte buffer. It keeps casual eyes off resources
// shipped with the application (service identifiers in the export settings);
// it is scrambling, not protection: anyone holding the program can undo it.
//
// Byte i of the result is byte i of the input XOR byte (i mod n) of the key,
// n being the key's length. Keys are ASCII, so their characters and their
// bytes are the same thing. Scrambling twice with the same key gives the
// input back, so the two directions are one operation.
#include <string>
#include <vector>

namespace QBDataScrambling {

// Whether the key can scramble: not empty and ASCII only.
bool isUsableKey(const std::string& key);

// With an unusable key (empty, or holding non-ASCII characters) the data is
// returned unchanged and an error is logged.
std::vector<unsigned char> processDataWithKey(const std::vector<unsigned char>& data, const std::string& key);
std::vector<unsigned char> encryptWithKey(const std::vector<unsigned char>& data, const std::string& key);
std::vector<unsigned char> decryptWithKey(const std::vector<unsigned char>& data, const std::string& key);

}  // namespace QBDataScrambling
