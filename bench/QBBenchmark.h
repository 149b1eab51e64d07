#pragma once
// What every benchmark executable shares: pairs of measurements (the
// project's path and the best plain way to do the same work, run in the same
// process), the device they run on and the synthetic pictures they use.
//
// A pair is two Google Benchmark runs named "<name>/project" and
// "<name>/baseline"; bench/bench_table.py turns each pair into one row of the
// table scripts/bench.sh prints. Each run records its wall-clock time and the
// CPU time of the whole process.
#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>

#include <string>
#include <vector>

namespace QBBench {

using Function = void (*)(benchmark::State&);

// Registers "<name>/project" and "<name>/baseline". target is the largest
// acceptable ratio project / baseline; 0 marks a row that is informational.
// Returns true so that a file can register from a static initialiser.
bool registerPair(const std::string& name, double target, Function project, Function baseline);

// The texture limit of the device the benchmarks install before running, so
// that fitting does not depend on this machine's GL driver.
constexpr int kMaxTextureSize = 8192;

// An RGB picture (CV_8UC3) that compresses like a photograph: smooth
// gradients of light and colour, edges of objects at several scales, fine
// texture and sensor noise. Deterministic for a given size and seed.
cv::Mat photoLikePicture(cv::Size size, uint64_t seed = 0x5eed);

// An alpha mask (CV_8UC1) like a retouching mask: large soft-edged regions
// and some hard strokes. Deterministic for a given size and seed.
cv::Mat maskLikePicture(cv::Size size, uint64_t seed = 0x3a5c);

// Runs `step` once untimed, then once per iteration. A first run touches
// memory the process has not used before; where a page fault is expensive
// (a virtual machine: tens of microseconds each; the first read-back of an
// editing session's five textures took 250 ms, the next ones 7 ms) it would
// decide Google Benchmark's iteration count alone and compare first touches
// instead of work. Steps that pause the timers cannot be warmed this way:
// warm them by hand, with one untimed run before the loop.
template <class Step>
void runWarm(benchmark::State& state, Step&& step)
{
    step();
    for (auto _ : state)
        step();
}

// Skips the run when the two sides of a pair would not do the same work
// (`problem` says how they differ); an empty problem skips nothing. Each
// row's check runs once, before the first timing of either side.
bool skipIfDifferent(benchmark::State& state, const std::string& problem);

// Items processed: the pixels of a picture of `size`, once per iteration.
void pixelsProcessed(benchmark::State& state, cv::Size size);

// JPEG of RGB pixels through TurboJPEG, with an EXIF block (orientation up)
// as a camera writes one.
std::vector<unsigned char> jpegWithEXIF(const cv::Mat& rgb, int quality, int subsampling);

}  // namespace QBBench

// Registers a pair from a source file of one area:
//   QB_BENCHMARK_PAIR(BM_Something, 1.3, somethingProject, somethingBaseline);
#define QB_BENCHMARK_PAIR(name, target, project, baseline) \
    [[maybe_unused]] static const bool name##_registered = QBBench::registerPair(#name, target, project, baseline)
