#include "engine/semaphores.h"

#include <ctime>
#include <filesystem>
#include <system_error>
#include <vector>

#include "baselib/zllib.h"
#include "config/settings.h"
#include "config/tosser_base.h"
#include "msgstore/file_tools.h"
#include "platform/file.h"
#include "platform/file_ops.h"
#include "platform/path_map.h"

namespace pf = zelmor::platform;

namespace {

// An unset directory is never the current one.
bool MatchIn(const std::string& dir, const std::string& pattern, std::string* found) {
  if (dir.empty()) return false;
  const std::string name = NormalizeDirectory(dir) + pattern;
  if (!FileExists(name)) return false;
  *found = name;
  return true;
}

void CreateEmpty(const std::string& dir, const char* name) {
  if (dir.empty()) return;
  pf::File file;
  if (file.Open(NormalizeDirectory(dir) + name, pf::OpenMode::kCreate) == 0) {
    (void)file.Close();
  }
}

}  // namespace

std::string MailerBusyPattern(TosserBase& run, const FtnAddress& address) {
  switch (run.settings().MailerType) {
    case kMailerBinkley:
    case kMailerMcMail:
    case kMailerXenia:
      return run.OutboundName(address, "bsy", false);
    case kMailerFrontDoor:
    case kMailerTMail:
    case kMailerTMailBinkley:
      return HEXL(STRCRC(ADDRTOADDRSTR(address))) + ".*";
    default:
      return {};
  }
}

bool CheckMailerBusy(TosserBase* run, const FtnAddress& address) {
  if (run == nullptr || address.zone == 0) return false;
  const std::string pattern = MailerBusyPattern(*run, address);
  if (pattern.empty()) return false;
  const GlobalSettings& s = run->settings();
  std::string found = pattern;
  const bool by_outbound_name = s.MailerType == kMailerBinkley || s.MailerType == kMailerMcMail ||
                                s.MailerType == kMailerXenia;
  const bool busy = by_outbound_name ? FileExists(pattern)
                                     : MatchIn(s.MailerPath, pattern, &found) ||
                                           MatchIn(s.SemaphorePath, pattern, &found);
  if (!busy) return false;
  if (g_debug) LogHook(0, "Mailer BUSY erkannt, Semaphore " + found, 2);
  LogHook(0, "Node " + ADDRTOADDRSTR(address) + " ist online", 2);
  return true;
}

void CreateRescanFlags(TosserBase* run) {
  if (run == nullptr) return;
  const GlobalSettings& s = run->settings();
  // Names the suite makes are lower case; an existing flag of another
  // spelling is found without regard to case.
  switch (s.MailerType) {
    case kMailerInterMail:
      CreateEmpty(s.SemaphorePath, "imrescan.now");
      break;
    case kMailerFrontDoor:
      CreateEmpty(s.SemaphorePath, "fdrescan.now");
      break;
    case kMailerMcMail:
      CreateEmpty(s.SemaphorePath, "mcmscan.all");
      break;
    case kMailerXenia: {
      if (s.SemaphorePath.empty()) break;
      const std::string flag = NormalizeDirectory(s.SemaphorePath) + "xmrescan.flg";
      if (FileExists(flag)) (void)pf::SetFileTime(flag, std::time(nullptr));
      break;
    }
    default:
      break;
  }
}

bool CheckBbsBusy(const GlobalSettings& settings) {
  if (settings.MailboxType != kMailboxRa20 && settings.MailboxType != kMailboxRa250) {
    return false;
  }
  std::string found;
  return MatchIn(settings.SemaphorePath, "rabusy.*", &found) ||
         MatchIn(settings.MailboxPath, "rabusy.*", &found);
}

namespace {

// The word our busy flags carry behind the PID.
constexpr std::string_view kFlagOwner = "zlm";

}  // namespace

bool UsesBsoBusyFlags(const TosserBase& run) {
  const uint16_t type = run.settings().MailerType;
  return type == kMailerBinkley || type == kMailerMcMail || type == kMailerXenia;
}

bool NodeBusyFlag::Take(TosserBase& run, const FtnAddress& address) {
  Release();
  if (address.zone == 0) return true;
  if (!UsesBsoBusyFlags(run)) return !CheckMailerBusy(&run, address);
  const std::string stored = run.OutboundName(address, "bsy", true);
  const pf::MappedPath mapped = pf::MapPath(stored);
  if (stored.empty() || mapped.error != 0) return true;
  for (int attempt = 0; attempt < 2; ++attempt) {
    switch (flag_.Create(mapped.native, kFlagOwner)) {
      case pf::FlagTake::kTaken:
        return true;
      case pf::FlagTake::kError:
        // Without a flag of our own the mailer may take the node meanwhile.
        LogHook(-1, "Error: " + mapped.native + " nicht erstellt", 4);
        return false;
      case pf::FlagTake::kHeld:
        if (attempt == 0 && pf::RemoveIfOrphaned(mapped.native, kFlagOwner)) {
          LogHook(0, "alte Semaphore " + mapped.native + " entfernt", 2);
          continue;
        }
        break;
    }
    break;
  }
  if (g_debug) LogHook(0, "Mailer BUSY erkannt, Semaphore " + mapped.native, 2);
  LogHook(0, "Node " + ADDRTOADDRSTR(address) + " ist online", 2);
  return false;
}

void RemoveStaleBusyFlags(TosserBase& run) {
  if (!UsesBsoBusyFlags(run) || run.settings().Outbound.empty()) return;
  namespace fs = std::filesystem;
  const pf::MappedPath out = pf::MapPath(run.settings().Outbound);
  if (out.error != 0) return;
  std::string root = out.native;
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  const fs::path base(root);
  std::vector<fs::path> dirs = {base};
  std::error_code ec;
  // Zone directories beside the outbound: "<outbound>.<3 hex digits>".
  const std::string stem = base.filename().string() + ".";
  for (const fs::directory_entry& e : fs::directory_iterator(base.parent_path(), ec)) {
    const std::string name = e.path().filename().string();
    if (name.size() == stem.size() + 3 && name.compare(0, stem.size(), stem) == 0 &&
        e.is_directory(ec)) {
      dirs.push_back(e.path());
    }
  }
  for (size_t i = 0, n = dirs.size(); i < n; ++i) {
    for (const fs::directory_entry& e : fs::directory_iterator(dirs[i], ec)) {
      if (STUPCASE(e.path().extension().string()) == ".PNT" && e.is_directory(ec)) {
        dirs.push_back(e.path());
      }
    }
  }
  for (const fs::path& dir : dirs) {
    for (const fs::directory_entry& e : fs::directory_iterator(dir, ec)) {
      if (STUPCASE(e.path().extension().string()) != ".BSY" || !e.is_regular_file(ec)) continue;
      if (pf::RemoveIfOrphaned(e.path().string(), kFlagOwner)) {
        LogHook(0, "alte Semaphore " + e.path().string() + " entfernt", 2);
      }
    }
  }
}
