#pragma once

// HtmlBase ('L'): an area as a directory of web pages. Every message
// stored becomes the page "<n:08>.htm" and appends a small document with a
// link to it to the index page "areaidx.htm". Meant for writing: a page
// read back gives its HTML as the body and a header without names or
// addresses. Numbering, positioning and last-read words work as in the
// one-file-per-message kind. Every text taken from a message (names,
// subject, body) is written with HTML escapes, so a message cannot inject
// markup or script into the pages.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "msgstore/msg_base.h"
#include "msgstore/numbered_files.h"

class HtmlBase : public MsgBase {
 public:
  static constexpr int32_t kBitmapMax = NumberedFiles::kBitmapMax;
  static constexpr int32_t kNumberLimit = NumberedFiles::kNumberLimit;  // never used or above
  static constexpr size_t kMaxBodyLine = 255;

  HtmlBase();
  ~HtmlBase() override;

  void SetPath(const std::string& path) override;  // as a directory
  int16_t Open() override;                        // 102: no directory
  // Removes the pages, the index page and the last-read file; other files
  // of the directory are left alone.
  int16_t Erase() override;
  int16_t Create(uint16_t max_msgs, uint16_t keep_days) override;
  bool Exists() override;
  uint32_t GetCurrentMsgNum() override;
  void SeekMsg(uint32_t number) override;
  void NextMsg() override;
  void PrevMsg() override;
  bool MsgFound() override;
  uint32_t GetHighMsgNum() override;
  uint32_t GetLowMsgNum() override;  // 2147483647 when there is none
  // Writes nothing; whether the page exists.
  bool UpdateHeader(uint32_t number, const MsgHeader& header) override;
  bool DeleteMsg(uint32_t number) override;  // removes the page at once
  uint32_t GetMsgCount() override;
  uint32_t GetLastRead(uint32_t user_key) override;
  void SetLastRead(uint32_t user_key, uint32_t number) override;
  char GetBaseType() override;
  void GetHeader(MsgHeader& header) override;  // Sent and Scanned only
  void SetHeader(const MsgHeader& header) override;  // nothing is kept
  void ReadHeader(MEMMSG* msg) override;  // the page is the text
  int16_t StoreMsg(MEMMSG* msg) override;

  bool MsgExists(int32_t number);
  void ScanMsgNumbers();
  bool FalseStub() const;

  const std::string& current_page() const { return numbers_.current_name(); }
  // "00000012.htm" for 12.
  static std::string PageName(int32_t number);
  std::string PagePath(int32_t number) const;

  // The text with '&', '<', '>', '"' and '\'' as character references; a
  // NUL is dropped.
  static std::string EscapeHtml(std::string_view text);
  // The page and the index block of a message, lines ended by CR LF.
  static std::string BuildPage(MEMMSG* msg);
  static std::string BuildIndexBlock(const std::string& page_name, const MsgHeader& h);

 private:
  std::vector<int32_t> ScanNumbers() const;

  NumberedFiles numbers_;
};
