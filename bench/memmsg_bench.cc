// Control-line work per echomail in a MEMMSG: the parse every read does,
// and the stamping a forwarded message gets (SEEN-BY, PATH, rewrap).

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "baselib/log_hook.h"
#include "msgstore/control_lines.h"
#include "msgstore/mem_msg.h"
#include "msgstore/msgid_serial_file.h"

namespace {

constexpr int kMessages = 100000;

void Quiet(int16_t, std::string_view, uint16_t) {}

// A typical echomail: kludges, a body of about 1.5 kB, origin, three
// SEEN-BY lines and two PATH lines. Varied a little per message.
std::vector<std::string> MakeEchomails(int count) {
  std::string body;
  for (int i = 0; i < 24; ++i) {
    body += "This is line " + std::to_string(i) +
            " of a quite ordinary echomail body text here.\r";
  }
  std::vector<std::string> texts;
  texts.reserve(64);
  for (int i = 0; i < 64 && i < count; ++i) {
    std::string t = "AREA:FIDO.TEST" + std::to_string(i % 7) + "\r";
    t += "\x01MSGID: 2:240/" + std::to_string(100 + i) + " 5f3a" +
         std::to_string(1000 + i) + "\r";
    t += "\x01REPLY: 2:240/5 5f3a0001\r";
    t += "\x01PID: GoldED+/LNX 1.1.5\r\x01TZUTC: 0100\r\x01" "CHRS: CP437 2\r";
    t += body;
    t += "---\r * Origin: Some Point BBS somewhere (2:240/" +
         std::to_string(100 + i) + ")\r";
    t += "SEEN-BY: 240/1 5 10 100 101 102 103 104 105 106 107 108 109 110 111\r";
    t += "SEEN-BY: 240/112 113 114 115 116 117 118 2432/200 201 202 203 204\r";
    t += "SEEN-BY: 2433/1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20\r";
    t += "\x01PATH: 240/" + std::to_string(100 + i) + " 5 1 2432/200 2433/1\r";
    t += "\x01PATH: 2433/5\r";
    texts.push_back(std::move(t));
  }
  return texts;
}

void BM_ParseControlLines(benchmark::State& state) {
  LogHook = Quiet;
  std::vector<std::string> texts = MakeEchomails(kMessages);
  MEMMSG msg(kMaxMsgBuffer);
  for (auto _ : state) {
    for (int i = 0; i < kMessages; ++i) {
      msg.Clear(kKindNetmail);
      msg.SetText(texts[i % texts.size()]);
      msg.ParseControlLines();
      benchmark::DoNotOptimize(msg.header().OrigAddr);
    }
  }
  state.counters["msgs/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kMessages,
      benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ParseControlLines)->Unit(benchmark::kMillisecond);

void BM_ForwardStamp(benchmark::State& state) {
  LogHook = Quiet;
  std::vector<std::string> texts = MakeEchomails(kMessages);
  MEMMSG msg(kMaxMsgBuffer);
  const FtnAddress links[] = {{2, 240, 5, 0}, {2, 240, 50, 0}, {2, 2432, 300, 0}};
  for (auto _ : state) {
    for (int i = 0; i < kMessages; ++i) {
      msg.Clear(kKindNetmail);
      msg.SetText(texts[i % texts.size()]);
      msg.ParseControlLines();
      for (const FtnAddress& a : links) benchmark::DoNotOptimize(msg.AddSeenBy(a));
      msg.AddPath({2, 240, 1, 0});
      msg.RewrapSeenBy(75);
    }
  }
  state.counters["msgs/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kMessages,
      benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ForwardStamp)->Unit(benchmark::kMillisecond);

// One MSGID serial drawn from the system's serial file (open, lock, read,
// write, close) against one kept within the process only.
void BM_MsgIdSerial(benchmark::State& state) {
  char tmpl[] = "/tmp/zlbench.XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  if (state.range(0) == 1) SetMsgIdSerialFile(dir + "/zlmmsgid.dat");
  for (auto _ : state) benchmark::DoNotOptimize(NextMsgIdSerial(1000000, 5));
  SetMsgIdSerialFile("");
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_MsgIdSerial)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
