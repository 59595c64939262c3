#pragma once

// The area manager: requests that links write as netmail to one of the
// area-manager names at an own address, and the replies it sends back.
// MGR finds the requests in the netmail folder; NOTIFY builds one itself
// for a link. Each request is handled by one AreaManager, which checks the
// sender and password, carries out the commands of the subject and the
// text, and writes its answers as netmails into the netmail folder.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "baselib/zllib.h"

class Area;
class AreaList;
class Link;
class MEMMSG;
class MailProcessor;

// True when the first word of the name (trimmed, upper case) is AREAMGR,
// AREAFIX, ZELMOR or one of the extra names of language text 1.
bool IsAreamgrName(std::string_view name);

// A tag is ordered padded: tag, blank, dots up to 40 characters, blank.
std::string PaddedTag(std::string_view tag);

// Areas the area manager deals with at all: no netmail, local, bad or
// dupe areas.
bool IsOrderableKind(const Area& area);

class AreaManager {
 public:
  explicit AreaManager(MailProcessor& run);
  ~AreaManager();
  AreaManager(const AreaManager&) = delete;
  AreaManager& operator=(const AreaManager&) = delete;

  // Processes one request from `sender` and sends the replies.
  void Process(MEMMSG* request, const FtnAddress& sender);

  // --- replies ---
  void StartReply(std::string_view subject);
  void AddReplyLine(std::string_view text);
  // Sends the current reply when it has lines, then starts one with the
  // subject.
  void FlushReply(std::string_view subject);
  // Sends the current reply when it has lines and frees it.
  void FinishReply();

  // --- area requests (area_manager_connect.cc) ---
  void ConnectArea(std::string_view tag);
  void DisconnectArea(std::string_view tag, bool answer_not_connected);
  void ConnectAllAreas();
  void DisconnectAllAreas();
  void ConnectAreaPattern(std::string_view pattern);
  void DisconnectAreaPattern(std::string_view pattern);
  // Words 2 and 3 of the text behind "+"; true when an R option was given.
  bool ParseRescanOptions(std::string_view text);
  void RescanArea(Area* area, Link* link, int32_t count, int32_t days);
  void SendRuleFile(Area* area, Link* link);

  // --- lists and status (area_manager_lists.cc) ---
  void ListAreas();
  void QueryAreas();
  void ListUnlinkedAreas();
  void ListAvailableAreas();
  void SendStatus();

  // --- link settings ---
  void ChangeMgrPassword(std::string_view value);
  void ChangePktPassword(std::string_view value);
  void ChangeCompression(std::string_view value);
  void SendHelp();

  Link* link() const { return link_; }
  int32_t rescan_count() const { return rescan_count_; }
  int32_t days() const { return days_; }

 private:
  void AnswerUnknownSender();
  void RunCommand(std::string_view command);
  void RunPercentCommand(std::string_view command);
  void AreaRequest(std::string_view text);
  void WriteReply();
  void CloseAndWriteReply();
  void Event(std::string_view text, const Area* area = nullptr);
  // The orderable areas in tag order, or group letter and tag order; the
  // area list itself keeps its order.
  std::unique_ptr<AreaList> SortedView(bool by_group);
  bool Orderable(const Area& area) const;
  bool Connected(Area& area) const;
  std::string ReadOnlyNote(const Area& area) const;
  void GroupHeading(const Area& area, char* previous);

  MailProcessor& run_;
  MEMMSG* request_ = nullptr;
  FtnAddress sender_{};
  Link* link_ = nullptr;
  std::unique_ptr<MEMMSG> reply_;
  std::string reply_subject_;
  int reply_lines_ = 0;
  int32_t rescan_count_ = -1;
  int32_t days_ = -1;
  bool stop_ = false;  // a "---" line ended the request
};

// Processes one request (nothing for a null one).
void ProcessAreamgrMessage(MailProcessor& run, MEMMSG* request, const FtnAddress& sender);

// MGR: every request in the netmail folder.
void ScanMgr(MailProcessor& run);

// NOTIFY <address|*> [%command ...]: a request built for each target link.
void NotifyLink(MailProcessor& run);
