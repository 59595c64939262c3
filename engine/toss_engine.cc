// The engine object of a run: its making and shutdown, the status screen
// and the list of local toss packets.

#include "engine/toss_engine.h"

#include <algorithm>

#include "config/console_text.h"
#include "config/tosser_base.h"
#include "engine/mail_processor.h"
#include "msgstore/msg_base.h"
#include "msgstore/pkt_base.h"
#include "platform/console.h"
#include "platform/dir_scan.h"

namespace {

// Holds one engine at a time for the whole process; TossEngineOf replaces it when another run
// object asks.
std::unique_ptr<TossEngine> g_engine;
std::function<std::unique_ptr<TossEngine>(MailProcessor&)> g_factory;

}  // namespace

TossEngine::TossEngine(MailProcessor& run) : run_(run) {}

TossEngine::~TossEngine() {
  // The current screen is set as a plain pointer, so it must be cleared before the member that
  // owns the screen is destroyed.
  if (screen_ != nullptr) SetCurrentStatusScreen(nullptr);
}

TossEngine& TossEngineOf(MailProcessor& run) {
  // Runs are told apart by address. Replacing the engine destroys the old one without its Shutdown
  // and ends references to it, so call ShutDownTossEngine for the old run first.
  if (g_engine == nullptr || &g_engine->run() != &run) {
    g_engine = g_factory ? g_factory(run) : std::make_unique<TossEngine>(run);
  }
  return *g_engine;
}

void ShutDownTossEngine(MailProcessor& run) {
  if (g_engine == nullptr || &g_engine->run() != &run) return;
  // Called while the object is still whole: from the base destructor the virtual calls would no
  // longer reach an override.
  g_engine->Shutdown();
  g_engine.reset();
}

void SetTossEngineFactory(
    std::function<std::unique_ptr<TossEngine>(MailProcessor&)> factory) {
  g_factory = std::move(factory);
}

void TossEngine::Shutdown() {
  AddSysopNote("");
  if (local_packet_ != nullptr) (void)AppendToLocalTossBuffer(nullptr);
  if (screen_ != nullptr) {
    SetCurrentStatusScreen(nullptr);
    screen_.reset();
  }
}

void TossEngine::DrawStatusScreen() {
  std::unique_ptr<StatusConsole> console;
  if (console_factory_) {
    console = console_factory_();
  } else if (zelmor::platform::StdoutIsTerminal()) {
    console = MakeTerminalConsole();
  }
  // Without a terminal the log lines stay plain lines on stdout.
  if (console == nullptr) return;
  // Drawing again destroys the old screen in the next assignment, so it is detached first.
  if (screen_ != nullptr) SetCurrentStatusScreen(nullptr);
  screen_ = std::make_unique<StatusScreen>(run_, std::move(console));
  screen_->Draw();
  SetCurrentStatusScreen(screen_.get());
}

void TossEngine::UpdateStatus(uint8_t field, const StatusValue& value) {
  if (screen_ != nullptr) screen_->Update(field, value);
}

// The directory must end with its separator, because the pattern and the names are appended
// directly.
std::vector<std::string> TossEngine::ListLocalPackets(std::string_view dir) {
  std::vector<std::string> out;
  if (dir.empty()) return out;
  zelmor::platform::ScanResult found = zelmor::platform::ScanDirectory(
      std::string(dir) + "localpkt.*",
      zelmor::platform::kAttrReadOnly | zelmor::platform::kAttrArchive);
  for (const zelmor::platform::DirEntry& e : found.entries) {
    if (e.name.size() > 3) out.push_back(std::string(dir) + e.name);
  }
  // The order is by characters, not by number: localpkt.10 comes before localpkt.2.
  std::sort(out.begin(), out.end());
  return out;
}

bool IsAcceptableAreaTag(std::string_view tag) {
  if (tag.empty()) return false;
  for (char c : tag) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x21 || u > 0x7E) return false;
    if (std::string_view("[]=;,\"").find(c) != std::string_view::npos) return false;
  }
  return true;
}

std::string QuoteFromMessage(std::string_view text) {
  std::string out;
  for (char c : text) {
    // Counts the characters kept, not those read, so dropped quotes and control bytes do not
    // shorten the result.
    if (out.size() >= 40) break;
    // As a signed char a byte such as 0x84 would be negative and be dropped as a control byte;
    // unsigned it is 132 and stays.
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '\r' || c == '\n') break;
    if (u >= 32 && u != 127 && c != '"') out += c;
  }
  return out;
}
