// qbexport-scramble KEY_FILE SOURCE OUTPUT
//
// Build step: checks that SOURCE is a property list, scrambles its bytes with
// the key read from KEY_FILE (QBDataScrambling) and writes OUTPUT
// atomically. The key comes from a file so that it never shows on a command
// line or in the build log.
#include "common/QBExport/QBDataScrambling.h"
#include "platform/storage/QBAtomicFile.h"
#include "platform/storage/QBPropertyList.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

int fail(const std::string& message)
{
    std::fprintf(stderr, "qbexport-scramble: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
        return fail("usage: qbexport-scramble KEY_FILE SOURCE OUTPUT");
    std::string error;
    const auto keyBytes = QBAtomicFile::read(argv[1], 4096, &error);
    if (!keyBytes)
        return fail(std::string("cannot read the key: ") + error);
    std::string key(keyBytes->begin(), keyBytes->end());
    while (!key.empty() && (key.back() == '\n' || key.back() == '\r'))
        key.pop_back();
    if (!QBDataScrambling::isUsableKey(key))
        return fail("the key must be non-empty ASCII text");

    const auto source = QBAtomicFile::read(argv[2], size_t(1) << 20, &error);
    if (!source)
        return fail(std::string("cannot read ") + argv[2] + ": " + error);
    const auto parsed = QBPropertyList::decode(source->data(), source->size(), &error);
    if (!parsed || !parsed->is_object())
        return fail(std::string(argv[2]) + " is not a property-list dictionary"
            + (error.empty() ? std::string() : ": " + error));

    if (!QBAtomicFile::write(argv[3], QBDataScrambling::encryptWithKey(*source, key), &error))
        return fail(std::string("cannot write ") + argv[3] + ": " + error);
    // Atomic writes are private to the user; a resource is read by everyone it is installed for.
    std::error_code permissionError;
    std::filesystem::permissions(argv[3],
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write | std::filesystem::perms::group_read
            | std::filesystem::perms::others_read,
        permissionError);
    if (permissionError)
        return fail(std::string("cannot make ") + argv[3] + " readable: " + permissionError.message());
    return 0;
}
