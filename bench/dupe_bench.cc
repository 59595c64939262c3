// The duplicate database at 1,000,000 keys in one area: duplicate queries,
// storing new keys, loading and saving the file.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "dupedb/zlmlib.h"

namespace {

constexpr int kKeys = 1000000;
constexpr char kArea[] = "FIDO.BENCH";

const std::vector<std::string>& Keys() {
  static const std::vector<std::string> keys = [] {
    std::vector<std::string> v;
    v.reserve(kKeys);
    char buf[40];
    for (int i = 0; i < kKeys; ++i) {
      std::snprintf(buf, sizeof buf, "2:240/%d.%d %08x", i % 5000, i % 7,
                    static_cast<unsigned>(i) * 2654435761u);
      v.emplace_back(buf);
    }
    return v;
  }();
  return keys;
}

std::string FileName() { return "/tmp/dupe_bench." + std::to_string(getpid()) + ".zlm"; }

// A database file of kKeys keys in one area, then an empty library state.
void MakeFile(const std::string& name) {
  std::remove(name.c_str());
  CRCINIT(name);
  for (const std::string& k : Keys()) DLLCRCDUPECHECK(kArea, "", k);
  CRCDONE();
}

void BM_QueryHits(benchmark::State& state) {
  const std::string name = FileName();
  MakeFile(name);
  CRCINIT(name);
  const auto& keys = Keys();
  int64_t hits = 0;
  for (auto _ : state) {
    for (const std::string& k : keys) hits += DLLCRCDUPECHECK(kArea, "", k);
  }
  benchmark::DoNotOptimize(hits);
  state.counters["hits"] = static_cast<double>(hits) / state.iterations();
  state.counters["keys"] = CRCMEMCALC(2);
  state.SetItemsProcessed(state.iterations() * kKeys);
  CRCDONE();
  std::remove(name.c_str());
}
BENCHMARK(BM_QueryHits)->Unit(benchmark::kMillisecond);

// A million queries that each store a new key, into an empty area.
void BM_QueryMissesStore(benchmark::State& state) {
  const auto& keys = Keys();
  for (auto _ : state) {
    state.PauseTiming();
    CRCDONE();
    CRCINIT("");
    state.ResumeTiming();
    for (const std::string& k : keys) DLLCRCDUPECHECK(kArea, "", k);
  }
  state.counters["keys"] = CRCMEMCALC(2);
  state.SetItemsProcessed(state.iterations() * kKeys);
  CRCDONE();
}
BENCHMARK(BM_QueryMissesStore)->Unit(benchmark::kMillisecond);

void BM_Load(benchmark::State& state) {
  const std::string name = FileName();
  MakeFile(name);
  for (auto _ : state) {
    CRCINIT(name);
    state.PauseTiming();
    if (CRCMEMCALC(2) < kKeys / 2) state.SkipWithError("not loaded");
    CRCDONE();  // unchanged: frees without writing
    state.ResumeTiming();
  }
  std::remove(name.c_str());
}
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond);

// Prune, encode, write name.tmp, fsync, rename.
void BM_Save(benchmark::State& state) {
  const std::string name = FileName();
  MakeFile(name);
  CRCINIT(name);
  for (auto _ : state) {
    state.PauseTiming();
    DLLCRCDUPECHECK(kArea, "", Keys()[0]);  // a change to save
    state.ResumeTiming();
    CRCWRITEDATA();
  }
  if (GETCRCSTATUS() != 0) state.SkipWithError("write failed");
  CRCDONE();
  std::remove(name.c_str());
}
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
