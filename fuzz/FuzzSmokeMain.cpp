// The fuzz targets without libFuzzer, for the regular build and CI:
//
//   <target> SEEDS_FOLDER SECONDS
//
// Every seed is read once as it is, then mutated (bit flips, overwritten and
// inserted bytes, truncation, a spliced second seed) with a fixed random
// seed for SECONDS, each mutation handed to LLVMFuzzerTestOneInput. Not a
// coverage-guided search (scripts/fuzz.sh runs that with clang and the
// sanitizers): a short, repeatable pass so a reader that starts crashing or
// hanging on damaged input fails the test suite.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

using Bytes = std::vector<uint8_t>;

void run(const Bytes& input)
{
    LLVMFuzzerTestOneInput(input.empty() ? nullptr : input.data(), input.size());
}

Bytes mutated(const Bytes& seed, const Bytes& other, std::mt19937& random)
{
    Bytes bytes = seed;
    const int edits = 1 + static_cast<int>(random() % 8);
    for (int i = 0; i < edits; ++i) {
        const auto at = [&] { return bytes.empty() ? size_t(0) : size_t(random() % bytes.size()); };
        switch (random() % 6) {
        case 0:
            if (!bytes.empty())
                bytes[at()] ^= static_cast<uint8_t>(1u << (random() % 8));
            break;
        case 1:
            if (!bytes.empty())
                bytes[at()] = static_cast<uint8_t>(random());
            break;
        case 2: {
            // Values that make lengths and dimensions interesting.
            static const uint8_t kEdges[] = {0x00, 0x01, 0x7f, 0x80, 0xfe, 0xff};
            if (!bytes.empty())
                bytes[at()] = kEdges[random() % sizeof(kEdges)];
            break;
        }
        case 3:
            bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at()), static_cast<uint8_t>(random()));
            break;
        case 4:
            if (!bytes.empty())
                bytes.resize(at());
            break;
        default:
            if (!other.empty()) {
                const size_t from = random() % other.size();
                const size_t length = std::min<size_t>(other.size() - from, 1 + random() % 64);
                bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at()), other.begin() + static_cast<std::ptrdiff_t>(from),
                    other.begin() + static_cast<std::ptrdiff_t>(from + length));
            }
            break;
        }
    }
    return bytes;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SEEDS_FOLDER SECONDS\n", argv[0]);
        return 2;
    }
    std::vector<Bytes> seeds;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(argv[1], error)) {
        std::ifstream file(entry.path(), std::ios::binary);
        seeds.emplace_back(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    if (seeds.empty()) {
        std::fprintf(stderr, "%s: no seeds in %s\n", argv[0], argv[1]);
        return 2;
    }
    for (const Bytes& seed : seeds)
        run(seed);
    run({});

    std::mt19937 random(20261214);
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(std::atof(argv[2]));
    long runs = 0;
    while (std::chrono::steady_clock::now() < end) {
        const Bytes& seed = seeds[random() % seeds.size()];
        const Bytes& other = seeds[random() % seeds.size()];
        run(mutated(seed, other, random));
        ++runs;
    }
    std::printf("%s: %zu seeds, %ld mutations, no crash\n", argv[0], seeds.size(), runs);
    return 0;
}
