// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

// multiples-bench: the search on in-memory fields for a = 1 and b from 10^3
// up to the whole range, next to two reference forms of the same job written
// here:
//
//  - Quadratic: for each multiple of three, read the field's text and set it
//    to that text followed by the number and "; ". Every step copies the
//    whole answer so far, so time grows with the square of b.
//  - Linear: a zero-initialised std::vector<int32_t> filled with std::iota,
//    then a std::string resized to the exact answer length and filled with
//    std::to_chars. One pass, but every byte is zeroed before it is written
//    and each number goes through the general-purpose conversion.
//
// Every benchmark reports numbers per second (items: the b - a + 1 numbers of
// the range) and bytes per second (the answer text's length). Wall time is
// measured: page faults on the large buffers are part of the cost.

#include "runtime/Failures.h"
#include "runtime/IntegerArray.h"
#include "runtime/Memory.h"
#include "search/MultiplesText.h"
#include "search/Search.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <memory>
#include <cstdio>
#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

#include <sys/mman.h>

namespace {

constexpr std::int64_t kFirst = 1;
constexpr std::int64_t kFullRange = runtime::IntegerArray::kLengthLimit - 1; // 536870911

// Exact length of the answer for [first, last]: each multiple of three above
// zero takes its digits plus two bytes. Worked out here digit count by digit
// count, apart from the search's own length function.
std::size_t AnswerLength(std::int64_t first, std::int64_t last)
{
    std::size_t length = 0;
    std::int64_t low = 1;
    for (std::size_t digits = 1; low <= last; ++digits, low *= 10) {
        const std::int64_t from = std::max({first, low, std::int64_t{1}});
        const std::int64_t to = std::min(last, low * 10 - 1);
        if (from <= to) {
            const std::int64_t multiples = to / 3 - (from - 1) / 3;
            length += static_cast<std::size_t>(multiples) * (digits + 2);
        }
    }
    return length;
}

void ReportRates(benchmark::State& state, std::int64_t first, std::int64_t last)
{
    const auto iterations = static_cast<std::int64_t>(state.iterations());
    state.SetItemsProcessed(iterations * (last - first + 1));
    state.SetBytesProcessed(iterations * static_cast<std::int64_t>(AnswerLength(first, last)));
}

// The reference text for a range, from the search itself.
std::string SearchText(std::int64_t first, std::int64_t last)
{
    const runtime::MemoryField lower(std::to_string(first));
    const runtime::MemoryField upper(std::to_string(last));
    runtime::MemoryField result;
    FindMultiplesOfThree(lower, upper, result);
    return result.View();
}

// Up to this b the reference forms' answers are compared with the search's
// in full after timing; beyond it only their lengths are, to keep the peak
// memory of the program near one search's.
constexpr std::int64_t kCompareWholeTextUpTo = 10'000'000;

void CheckAgainstSearch(benchmark::State& state, std::int64_t first, std::int64_t last, const std::string& text)
{
    if (text.size() != AnswerLength(first, last)) {
        state.SkipWithError("answer length differs from the expected length");
        return;
    }
    if (last <= kCompareWholeTextUpTo && text != SearchText(first, last))
        state.SkipWithError("answer differs from the search's");
}

// ---------------------------------------------------------------------------
// The search

void BM_Search(benchmark::State& state)
{
    const std::int64_t last = state.range(0);
    const runtime::MemoryField lower(std::to_string(kFirst));
    const runtime::MemoryField upper(std::to_string(last));
    runtime::MemoryField result;

    // One untimed run first, so the figures are for a search that follows
    // another in the same process, as they do in the window program.
    FindMultiplesOfThree(lower, upper, result);
    if (result.View().size() != AnswerLength(kFirst, last)) {
        state.SkipWithError("the search's answer has the wrong length");
        return;
    }

    for (auto _ : state) {
        FindMultiplesOfThree(lower, upper, result);
        benchmark::DoNotOptimize(result.View().data());
        benchmark::ClobberMemory();
    }
    ReportRates(state, kFirst, last);

    // Hand the sequence back so the benchmarks after this one start from
    // the same memory.
    result.SetText(std::string());
    RangeValues.SetLength(0);
}

// A field that keeps a generated answer as its generator, as the window's
// result field and the CLI's do.
class GeneratorField final : public Field {
public:
    std::string Text() const override { return {}; }
    void SetText(std::string) override { generated_.reset(); }
    void SetGeneratedText(std::shared_ptr<const runtime::GeneratedText> text) override { generated_ = std::move(text); }
    std::uint64_t MemoryToHold(const runtime::GeneratedText&) const override { return 0; }

private:
    std::shared_ptr<const runtime::GeneratedText> generated_;
};

// A small search straight after the biggest, as a person's next click: the
// sequence shrinks from 2 GiB to a page, its tail handed back to the
// kernel aside. Only the small search is timed.
void BM_SmallAfterLargest(benchmark::State& state)
{
    const runtime::MemoryField one("1");
    const runtime::MemoryField largest(std::to_string(kFullRange));
    const runtime::MemoryField ten("10");
    GeneratorField result;
    for (auto _ : state) {
        state.PauseTiming();
        FindMultiplesOfThree(one, largest, result);
        state.ResumeTiming();
        FindMultiplesOfThree(one, ten, result);
    }
    RangeValues.SetLength(0);
}

// What the memory check before a large search costs: reading the headroom
// from /proc and the cgroup files, once per search from 16 MiB of need on.
void BM_MemoryHeadroom(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(runtime::SystemMemoryHeadroom());
}

// Where starting threads for the fill pays: a fresh sequence of the size
// given (MiB) faulted in and filled by 1, 2, 4 or 8 threads, the mapping
// made and removed inside the timing as a search does. The search starts
// one thread for each part of PrefaultThreads' size.
void BM_FillThreads(benchmark::State& state)
{
    const auto bytes = static_cast<std::size_t>(state.range(0)) << 20;
    const auto threads = static_cast<unsigned>(state.range(1));
    for (auto _ : state) {
        void* map = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (map == MAP_FAILED) {
            state.SkipWithError("no memory");
            return;
        }
        runtime::AdviseHugePages(map, bytes);
        auto* data = static_cast<std::int32_t*>(map);
        class Fill final : public runtime::PartWriter {
        public:
            explicit Fill(std::int32_t* data) : data_(data) {}
            void Write(std::size_t from, std::size_t to) const noexcept override
            {
                for (std::size_t i = from / 4; i < to / 4; ++i)
                    data_[i] = static_cast<std::int32_t>(i);
            }

        private:
            std::int32_t* data_;
        } fill(data);
        runtime::PrefaultAndWrite(map, bytes, fill, threads);
        benchmark::DoNotOptimize(data[bytes / 8]);
        munmap(map, bytes);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes));
}

// A whole answer (1.93 GB) pasted into the lower bound: the search to its
// failure, whose message quotes the text. The field is read where it lies;
// the message is the text's one copy. Reports the resident memory the
// failure added at its highest (VmHWM) beyond the field's.
std::uint64_t PeakResidentBytes()
{
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr)
        return 0;
    char line[256];
    unsigned long long kib = 0;
    while (std::fgets(line, sizeof line, status) != nullptr)
        if (std::sscanf(line, "VmHWM: %llu kB", &kib) == 1)
            break;
    std::fclose(status);
    return kib << 10;
}

void BM_RejectedBound(benchmark::State& state)
{
    const runtime::MemoryField lower(search::MultiplesOfThreeText(kFirst, kFullRange));
    const runtime::MemoryField upper("10");
    runtime::MemoryField result;
    const std::uint64_t before = PeakResidentBytes();
    std::size_t quoted = 0;
    for (auto _ : state) {
        try {
            FindMultiplesOfThree(lower, upper, result);
            state.SkipWithError("the pasted answer was accepted as a bound");
            return;
        } catch (const EConvertError& failure) {
            quoted = failure.Message().size();
        }
    }
    state.counters["message_bytes"] = static_cast<double>(quoted);
    state.counters["added_peak_MiB"] = static_cast<double>(PeakResidentBytes() - before) / (1 << 20);
    state.counters["text_MiB"] = static_cast<double>(lower.View().size()) / (1 << 20);
}

// ---------------------------------------------------------------------------
// Quadratic reference: append number by number through the field.

void QuadraticAppend(std::int32_t first, std::int32_t last, Field& result)
{
    result.SetText(std::string());
    std::vector<std::int32_t> values(static_cast<std::size_t>(std::int64_t{last} - first + 1));
    std::iota(values.begin(), values.end(), first);
    for (const std::int32_t v : values) {
        if (v > 0 && v % 3 == 0)
            result.SetText(result.Text() + std::to_string(v) + "; ");
    }
}

void BM_QuadraticAppend(benchmark::State& state)
{
    const auto first = static_cast<std::int32_t>(kFirst);
    const auto last = static_cast<std::int32_t>(state.range(0));
    runtime::MemoryField result;
    for (auto _ : state) {
        QuadraticAppend(first, last, result);
        benchmark::DoNotOptimize(result.View().data());
        benchmark::ClobberMemory();
    }
    ReportRates(state, first, last);
    CheckAgainstSearch(state, first, last, result.View());
}

// ---------------------------------------------------------------------------
// Linear reference: std::vector + std::iota, std::string + std::to_chars.

std::string LinearTextbook(std::int32_t first, std::int32_t last)
{
    std::vector<std::int32_t> values(static_cast<std::size_t>(std::int64_t{last} - first + 1));
    std::iota(values.begin(), values.end(), first);
    benchmark::DoNotOptimize(values.data());

    std::string text;
    text.resize(AnswerLength(first, last));
    char* out = text.data();
    char* const end = out + text.size();
    for (const std::int32_t v : values) {
        if (v > 0 && v % 3 == 0) {
            out = std::to_chars(out, end, v).ptr;
            *out++ = ';';
            *out++ = ' ';
        }
    }
    return text;
}

void BM_LinearTextbook(benchmark::State& state)
{
    const auto first = static_cast<std::int32_t>(kFirst);
    const auto last = static_cast<std::int32_t>(state.range(0));
    std::string text;
    for (auto _ : state) {
        text = std::string(); // free the previous answer inside the timing, as the search does
        text = LinearTextbook(first, last);
        benchmark::DoNotOptimize(text.data());
        benchmark::ClobberMemory();
    }
    ReportRates(state, first, last);
    CheckAgainstSearch(state, first, last, text);
}

} // namespace

// Small sizes, where the quadratic form is still bearable: both side by side.
BENCHMARK(BM_Search)->Arg(1'000)->Arg(10'000)->Arg(30'000)->Arg(100'000)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_QuadraticAppend)
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(30'000)
    ->Arg(100'000)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// Large sizes up to the whole range.
BENCHMARK(BM_Search)->Arg(1'000'000)->Arg(10'000'000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Search)->Arg(100'000'000)->Arg(kFullRange)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_FillThreads)
    ->ArgsProduct({{2, 4, 8, 16, 32, 64}, {1, 2, 4, 8}})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(BM_SmallAfterLargest)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_RejectedBound)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_MemoryHeadroom)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_LinearTextbook)->Arg(10'000'000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LinearTextbook)->Arg(kFullRange)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

BENCHMARK_MAIN();
