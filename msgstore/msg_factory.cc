#include "msgstore/msg_factory.h"

#include <chrono>
#include <set>
#include <string>
#include <thread>

#include "msgstore/ezycom_base.h"
#include "msgstore/hdr_dat_base.h"
#include "msgstore/html_base.h"
#include "msgstore/hudson_base.h"
#include "msgstore/jam_base.h"
#include "msgstore/msg_dir_base.h"
#include "msgstore/msg_log.h"
#include "msgstore/pkt_base.h"
#include "msgstore/squish_base.h"

namespace {

constexpr int kCreateAttempts = 5;
constexpr std::chrono::milliseconds kCreateRetryDelay{100};

// Paths whose base stayed in part or could not be made after the wait.
std::set<std::string>& GivenUp() {
  static std::set<std::string> paths;
  return paths;
}

// The constructor of each built kind; null for a kind not built here.
// A new kind is added here and in MsgBaseKindAvailable.
std::unique_ptr<MsgBase> Construct(MsgBaseKind kind) {
  switch (kind) {
    case MsgBaseKind::Jam:
      return std::make_unique<JamBase>();
    case MsgBaseKind::Packet:
      return std::make_unique<PktBase>();
    case MsgBaseKind::MsgDir:
      return std::make_unique<MsgDirBase>();
    case MsgBaseKind::Ezycom:
      return std::make_unique<EzycomBase>();
    case MsgBaseKind::HdrDat:
      return std::make_unique<HdrDatBase>();
    case MsgBaseKind::Html:
      return std::make_unique<HtmlBase>();
    case MsgBaseKind::Hudson:
      return std::make_unique<HudsonBase>();
    case MsgBaseKind::Squish:
      return std::make_unique<SquishBase>();
    case MsgBaseKind::Passthrough:
      return nullptr;
  }
  return nullptr;
}

void LogRefused(const char* what, char letter, const std::string& path) {
  MsgLog(-1, std::string(what) + letter + " with path " + path, 4);
}

MsgBaseMade Failed(MsgFactoryStatus status, int16_t base_status = 0) {
  MsgBaseMade made;
  made.status = status;
  made.base_status = base_status;
  return made;
}

}  // namespace

bool MsgBaseKindAvailable(MsgBaseKind kind) {
  switch (kind) {
    case MsgBaseKind::Jam:
    case MsgBaseKind::Packet:
    case MsgBaseKind::MsgDir:
    case MsgBaseKind::Ezycom:
    case MsgBaseKind::HdrDat:
    case MsgBaseKind::Html:
    case MsgBaseKind::Hudson:
    case MsgBaseKind::Squish:
      return true;
    case MsgBaseKind::Passthrough:
      return false;
  }
  return false;
}

MsgBaseMade MakeMsgBase(char letter, const std::string& path) {
  if (path.empty()) return Failed(MsgFactoryStatus::kEmptyPath);
  std::optional<MsgBaseKind> kind = MsgBaseKindFromLetter(letter);
  if (!kind || *kind == MsgBaseKind::Passthrough) {
    LogRefused("unknown area basetyp =", letter, path);
    return Failed(kind ? MsgFactoryStatus::kPassthrough
                       : MsgFactoryStatus::kUnknownLetter);
  }
  MsgBaseMade made;
  made.base = Construct(*kind);
  if (!made.base) {
    LogRefused("area basetyp not available =", letter, path);
    return Failed(MsgFactoryStatus::kUnavailable);
  }
  made.base->SetPath(path);
  return made;
}

MsgBaseMade MakeOpenMsgBase(char letter, const std::string& path,
                            uint16_t board) {
  MsgBaseMade made = MakeMsgBase(letter, path);
  if (!made.base) return made;
  made.base->SetBoard(board);
  int16_t status = made.base->Open();
  if (status != 0) return Failed(MsgFactoryStatus::kOpenFailed, status);
  return made;
}

MsgBaseMade MakeOpenOrCreateMsgBase(char letter, const std::string& path,
                                    uint16_t board) {
  MsgBaseMade made = MakeMsgBase(letter, path);
  if (!made.base) return made;
  MsgBase& base = *made.base;
  base.SetBoard(board);
  // A base found in part, or one whose creation fails, may be another
  // process creating it this moment: look again a few times, 100 ms apart,
  // before calling it incomplete. A path that stayed so once in this process
  // is not waited for again, so a base left in part costs the wait once per
  // run, not once per message.
  const bool waited_before = GivenUp().count(path) != 0;
  const int attempts = waited_before ? 1 : kCreateAttempts;
  for (int attempt = 1;; ++attempt) {
    const bool last = attempt == attempts;
    if (base.Exists()) {
      GivenUp().erase(path);
      int16_t status = base.Open();
      if (status != 0) return Failed(MsgFactoryStatus::kOpenFailed, status);
      return made;
    }
    // Creating over a base that exists in part would wipe what is there.
    if (base.AnyFileExists()) {
      if (!last) {
        std::this_thread::sleep_for(kCreateRetryDelay);
        continue;
      }
      GivenUp().insert(path);
      MsgLog(-1, "incomplete area base, not created: " + path, 4);
      return Failed(MsgFactoryStatus::kIncomplete);
    }
    int16_t status = base.Create(0, 0);
    if (status == 0) break;
    if (last) {
      GivenUp().insert(path);
      return Failed(MsgFactoryStatus::kOpenFailed, status);
    }
    std::this_thread::sleep_for(kCreateRetryDelay);
  }
  GivenUp().erase(path);
  if (MsgDebugMode()) MsgLog(0, "Create Area successfull " + base.path(), 1);
  return made;
}

std::unique_ptr<MsgBase> CreateMsgBase(char letter, const std::string& path) {
  return MakeMsgBase(letter, path).base;
}

bool DisposeMsgBase(std::unique_ptr<MsgBase>& base) {
  base.reset();
  return true;
}

std::unique_ptr<MsgBase> OpenMsgBase(char letter, const std::string& path,
                                     uint16_t board) {
  return MakeOpenMsgBase(letter, path, board).base;
}

std::unique_ptr<MsgBase> OpenOrCreateMsgBase(char letter,
                                             const std::string& path,
                                             uint16_t board) {
  return MakeOpenOrCreateMsgBase(letter, path, board).base;
}

bool CloseMsgBase(std::unique_ptr<MsgBase>& base) {
  if (!base) return false;
  bool ok = base->Close() == 0;
  base.reset();
  return ok;
}
