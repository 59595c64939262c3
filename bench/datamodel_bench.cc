// The data model at 5,000 areas and 500 links: loading both lists from
// their caches (and the area list from its INI file), and the lookups of
// an area by tag and of a link by address.

#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "config/area_link_files.h"
#include "config/area_list.h"
#include "config/link_list.h"

namespace {

constexpr int kAreas = 5000;
constexpr int kLinks = 500;

void QuietLog(int16_t, std::string_view, uint16_t) {}

// The process id keeps parallel runs apart; within one run each call gives the same name, which
// ~Files relies on to find the files again.
std::string Dir() { return "/tmp/datamodel_bench." + std::to_string(getpid()) + "/"; }

// A hundred nodes per net, numbered from 1: link 237 is 2:242/38. Indexes from kLinks up give
// addresses the benchmark's link list does not hold.
FtnAddress LinkAddress(int i) {
  return {2, static_cast<uint16_t>(240 + i / 100), static_cast<uint16_t>(i % 100 + 1), 0};
}

std::string Tag(int i) { return "FIDO.BENCH.AREA" + std::to_string(i); }

struct Files {
  std::string link_cache, area_cache, area_ini;
  // Links are made before areas because each area connects to entries of the link list. The
  // results of the saves are dropped; a cache that was not written shows when its load benchmark
  // refuses it.
  Files() {
    LogHook = &QuietLog;
    const std::string dir = Dir();
    (void)mkdir(dir.c_str(), 0700);
    link_cache = dir + "zlmlink.zlm";
    area_cache = dir + "zlmarea.zlm";
    area_ini = dir + "zlmarea.ini";
    LinkList links(kLinks, 50);
    for (int i = 0; i < kLinks; ++i) {
      auto* l = new Link;
      l->SetAddress(LinkAddress(i));
      l->mutable_record().sysop = "Sysop " + std::to_string(i);
      l->mutable_record().pktpwd = "PWD" + std::to_string(i);
      (void)links.Insert(l);
    }
    AreaList areas(kAreas, 100);
    for (int i = 0; i < kAreas; ++i) {
      auto* a = new Area(150000);
      a->SetAreaName(Tag(i));
      a->mutable_record().Path = "/var/spool/fido/jam/area" + std::to_string(i);
      a->mutable_record().Basetyp = 'J';
      a->mutable_record().Typ = 'E';
      a->mutable_record().Desc = "Benchmark area number " + std::to_string(i);
      // Four different links per area, since 131, 262 and 393 are no multiples of 500: area 1 gets
      // links 7, 138, 269 and 400.
      for (int k = 0; k < 4; ++k) (void)a->Connect(links.At((i * 7 + k * 131) % kLinks), &links);
      (void)areas.Insert(a);
    }
    (void)links.SaveCache(link_cache);
    (void)WriteAreaCache(area_cache, areas);
    (void)areas.SaveIni(area_ini);
  }
  ~Files() {
    // The .bak name is in the list because rmdir fails on a directory that is not empty.
    for (const std::string& f : {link_cache, area_cache, area_ini, Dir() + "zlmarea.bak"}) {
      std::remove(f.c_str());
    }
    (void)rmdir(Dir().c_str());
  }
};

const Files& TheFiles() {
  // Built on the first call, which each benchmark makes ahead of its timed loop, then shared and
  // removed at a normal exit.
  static const Files files;
  return files;
}

void BM_LoadLinkCache(benchmark::State& state) {
  const Files& f = TheFiles();
  for (auto _ : state) {
    // A new list per pass, so setting it up and freeing it is part of the time.
    LinkList links(256, 50);
    if (!links.LoadCache(f.link_cache)) state.SkipWithError("link cache refused");
    benchmark::DoNotOptimize(links.count());
  }
}
BENCHMARK(BM_LoadLinkCache)->Unit(benchmark::kMillisecond);

void BM_LoadAreaCache(benchmark::State& state) {
  const Files& f = TheFiles();
  // Loaded once outside the loop, so only the area cache is timed. Being declared first, it
  // outlives each area list read against it.
  LinkList links(256, 50);
  (void)links.LoadCache(f.link_cache);
  for (auto _ : state) {
    AreaList areas(1024, 100);
    if (ReadAreaCache(f.area_cache, &links, &areas) != AreaCacheStatus::kOk) {
      state.SkipWithError("area cache refused");
    }
    benchmark::DoNotOptimize(areas.count());
  }
}
BENCHMARK(BM_LoadAreaCache)->Unit(benchmark::kMillisecond);

// Both caches, as a start-up reads them.
void BM_LoadBothCaches(benchmark::State& state) {
  const Files& f = TheFiles();
  for (auto _ : state) {
    LinkList links(256, 50);
    (void)links.LoadCache(f.link_cache);
    AreaList areas(1024, 100);
    (void)ReadAreaCache(f.area_cache, &links, &areas);
    benchmark::DoNotOptimize(areas.count());
  }
}
BENCHMARK(BM_LoadBothCaches)->Unit(benchmark::kMillisecond);

void BM_LoadAreaIni(benchmark::State& state) {
  const Files& f = TheFiles();
  LinkList links(256, 50);
  (void)links.LoadCache(f.link_cache);
  for (auto _ : state) {
    std::unique_ptr<AreaList> areas = AreaList::LoadIni(f.area_ini, &links);
    benchmark::DoNotOptimize(areas->count());
  }
}
BENCHMARK(BM_LoadAreaIni)->Unit(benchmark::kMillisecond);

void BM_FindAreaByTag(benchmark::State& state) {
  const Files& f = TheFiles();
  LinkList links(256, 50);
  (void)links.LoadCache(f.link_cache);
  AreaList areas(1024, 100);
  (void)ReadAreaCache(f.area_cache, &links, &areas);
  std::vector<std::string> tags;
  // 7919 has no common factor with 5000, so the 1024 tags all differ and jump about the list: 0,
  // 2919, 838 and so on. Building them ahead keeps string work out of the lookup time.
  for (int i = 0; i < 1024; ++i) tags.push_back(Tag((i * 7919) % kAreas));
  // One tag in 1025 is a miss.
  tags.push_back("NOT.CONFIGURED");
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(areas.FindByTag(tags[i++ % tags.size()]));
  }
}
BENCHMARK(BM_FindAreaByTag);

void BM_FindLinkByAddress(benchmark::State& state) {
  const Files& f = TheFiles();
  LinkList links(256, 50);
  (void)links.LoadCache(f.link_cache);
  int i = 0;
  for (auto _ : state) {
    // The index runs up to 509 while the links end at 499, so 10 of 510 addresses miss; index 500
    // is 2:245/1.
    benchmark::DoNotOptimize(links.FindByAddress(LinkAddress((i++ * 37) % (kLinks + 10))));
  }
}
BENCHMARK(BM_FindLinkByAddress);

}  // namespace

BENCHMARK_MAIN();
