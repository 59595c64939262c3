// Reading packets into MEMMSG and appending to a JAM base, 100,000
// messages each; the goal is well over 100,000 messages a second.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "msgstore/jam_base.h"
#include "msgstore/mem_msg.h"
#include "msgstore/pkt_base.h"

namespace fs = std::filesystem;

namespace {

constexpr int kMessages = 100000;

fs::path MakeTempDir() {
  // mkdtemp writes the final name over the X's, so it needs a writable array. Removing the
  // directory is left to the caller.
  char tmpl[] = "/tmp/zlbench.XXXXXX";
  return mkdtemp(tmpl);
}

void FillEcho(MEMMSG& msg, int i) {
  // Clear comes first because callers reuse one message for every i; only the subject and the
  // MSGID differ between messages.
  msg.Clear(kKindEchomail);
  MsgHeader& h = msg.header();
  h.OrigAddr = {2, 240, 1, 0};
  h.DestAddr = {2, 240, 3, 0};
  h.FromName = "Bench Sender";
  h.ToName = "All";
  h.Subject = "Message " + std::to_string(i);
  h.DateWritten = {2024, 3, 5, 13, 7, 9};
  msg.SetText("AREA:BENCH.ECHO\r\x01MSGID: 2:240/1 " + std::to_string(i) +
              "\r\x01PID: Zelmor 2.50\rA line of text for the benchmark, about as "
              "long as a real one.\rAnd a second line.\r--- Zelmor\r"
              " * Origin: Bench (2:240/1)\rSEEN-BY: 240/1 3\r\x01PATH: 240/1\r");
}

// A packet of kMessages echomails in dir; its name.
std::string WritePacket(const fs::path& dir) {
  std::string name;
  PktBase out;
  MEMMSG msg;
  (void)out.CreateNewPkt(name, kPktKindType2Plus, dir.string(), {2, 240, 1, 0}, {2, 240, 3, 0},
                         "PW");
  for (int i = 0; i < kMessages; ++i) {
    FillEcho(msg, i);
    (void)out.StoreMsg(&msg);
  }
  (void)out.Close();
  return name;
}

void BM_ReadPacketIntoMemmsg(benchmark::State& state) {
  fs::path dir = MakeTempDir();
  const std::string name = WritePacket(dir);
  MEMMSG msg;
  int64_t total = 0;
  for (auto _ : state) {
    PktBase pkt;
    pkt.SetPath(name);
    if (pkt.Open() != 0) state.SkipWithError("open failed");
    int n = 0;
    while (pkt.ReadNextMsg(&msg) == 0) ++n;
    // The loop above ends on any nonzero result, be it the end of the packet or an error, so the
    // count decides whether the whole packet was read.
    if (n != kMessages) state.SkipWithError("message count");
    total += n;
    benchmark::DoNotOptimize(msg.text().data());
  }
  state.SetItemsProcessed(total);
  fs::remove_all(dir);
}
// Fixed at three passes, 300,000 messages, instead of letting the library choose the number.
BENCHMARK(BM_ReadPacketIntoMemmsg)->Unit(benchmark::kMillisecond)->Iterations(3);

// Opening a link's packet to append to it: arg 0 when another program may
// have touched it (the whole packet is parsed to find its end word), 1
// when this process closed it and nobody changed it since.
void BM_OpenPacketForAppend(benchmark::State& state) {
  fs::path dir = MakeTempDir();
  const std::string name = WritePacket(dir);
  const bool ours = state.range(0) == 1;
  for (auto _ : state) {
    if (!ours) {
      state.PauseTiming();
      // A new modification time makes the packet look touched by another program, which forces the
      // full parse. The clock is stopped meanwhile.
      fs::last_write_time(name, fs::file_time_type::clock::now());
      state.ResumeTiming();
    }
    // Nothing is appended, so the passes all open the same content. The Close ending each pass,
    // and WritePacket's before the first, meet the condition for arg 1.
    PktBase pkt;
    pkt.SetPath(name);
    if (pkt.OpenForAppend() != 0) state.SkipWithError("open for append failed");
    benchmark::DoNotOptimize(pkt.GetPktSize());
    (void)pkt.Close();
  }
  // Both args are credited with the whole file, so for arg 1 the rate is not one of bytes read.
  // The size has to be taken before the directory goes.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(fs::file_size(name)));
  fs::remove_all(dir);
}
BENCHMARK(BM_OpenPacketForAppend)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_AppendToJamBase(benchmark::State& state) {
  MEMMSG msg;
  int64_t total = 0;
  for (auto _ : state) {
    // Each pass fills a base of its own; creating and deleting it is not timed, while FillEcho and
    // Close are.
    state.PauseTiming();
    fs::path dir = MakeTempDir();
    JamBase jam;
    jam.SetPath((dir / "bench").string());
    if (jam.Create(0, 0) != 0) state.SkipWithError("create failed");
    state.ResumeTiming();
    for (int i = 0; i < kMessages; ++i) {
      FillEcho(msg, i);
      if (jam.WriteMsg(&msg) != 0) {
        state.SkipWithError("write failed");
        // Leaves only the message loop, so the base is still closed and its directory removed.
        break;
      }
    }
    (void)jam.Close();
    total += kMessages;
    state.PauseTiming();
    fs::remove_all(dir);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(total);
}
BENCHMARK(BM_AppendToJamBase)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
