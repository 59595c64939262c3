#pragma once

// MEMMSG: the one in-memory form of a message. A MsgHeader and one text
// buffer of at most 65524 bytes. The text is CP437 bytes ended by one NUL
// and never holds a NUL itself; lines end with CR (a LF right after a CR is
// skipped when reading). The cursor is where the next read or write happens.
//
// The buffer always keeps one byte after the text free: the text holds at
// most size - 1 bytes before its NUL. Every insert checks the room first; an
// edit that does not fit leaves the text as it was and reports false.
//
// The FTN control-line operations (AREA, kludges, MSGID, SEEN-BY, PATH,
// origin) are members too; they are implemented in control_lines.cc.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "msgstore/msg_base.h"

inline constexpr uint32_t kMaxMsgBuffer = 65524;

class MEMMSG {
 public:
  // Init: header zeroed, both dates now, buffer per SetBufferSize.
  explicit MEMMSG(uint32_t buffer_size = kMaxMsgBuffer);
  // InitCopy: header and text of source in a buffer of its size (the text
  // cut to fit when less memory was had), cursor at the start. A null
  // source gives an empty message with a 65524-byte request and only
  // DateProcessed set.
  [[nodiscard]] static std::unique_ptr<MEMMSG> InitCopy(const MEMMSG* source);
  MEMMSG(const MEMMSG&) = delete;
  MEMMSG& operator=(const MEMMSG&) = delete;
  virtual ~MEMMSG();  // Done

  virtual void ClearStatus();
  // Sizes are cut to a multiple of 16; 0, below 16 and above 65524 become
  // 65524 (logged). No memory: no buffer and status 100.
  virtual void SetBufferSize(uint32_t size);
  virtual void SetFlag(uint32_t mask, bool on);
  virtual bool TestFlag(uint32_t mask) const;  // any bit of mask set
  virtual void SetArea(std::string_view tag);
  // From the text start; on a match the cursor moves to it.
  virtual bool FindText(std::string_view text);
  // From the cursor, skipping a match exactly at the cursor.
  virtual bool FindNextText(std::string_view text);
  virtual size_t SeekBodyStart();
  // Appends s and CR at the text end, closing an open last line first.
  virtual bool AppendLine(std::string_view s);
  // Inserts s and CR at the cursor; false (logged, text unchanged) when it
  // does not fit. The cursor ends after the inserted CR.
  virtual bool InsertLine(std::string_view s);
  // Writes at the cursor, overwriting and extending; a string that would
  // run past the buffer is not written at all (false).
  virtual bool PutString(std::string_view s);
  // One character at the cursor; dropped at the buffer's last byte.
  virtual void PutChar(char c);
  virtual bool PutLine(std::string_view s);
  virtual void InsertTextLine(std::string_view s);
  virtual void DeleteChar();
  // From the cursor to the end of its line, CR and a following LF included.
  virtual void DeleteCurrentLine();
  virtual void DeleteAllLinesWith(std::string_view s);
  virtual void StripControlLines();
  // Deletes the line holding the first occurrence of s, when that occurrence
  // starts a line; later occurrences are not looked at.
  virtual bool DeleteLineWith(std::string_view s);
  // Replaces the line of that name in place, or adds one after the last
  // control line; false (text unchanged) when it does not fit.
  virtual bool SetKludge(std::string_view name, std::string_view value);
  virtual bool SetMsgId();
  virtual void SetIntlKludge();
  // 0 when nothing was done, else 1.
  virtual int AddTearlineAndOrigin(std::string_view origin,
                                   const FtnAddress& address);
  virtual void AddPath(const FtnAddress& address);
  // True: added (or no buffer); false: already listed.
  virtual bool AddSeenBy(const FtnAddress& address);
  virtual void RewrapSeenBy(size_t max_line_length);
  virtual std::string GetArea();
  virtual uint16_t GetBodyLength();
  virtual void ParseControlLines();
  virtual std::string GetKludge(std::string_view name);
  virtual char GetChar();  // NUL at the end
  virtual bool AtEnd() const;
  virtual void ReadLine(std::string& s, size_t max_length);
  virtual void ReadPrevLine(std::string& s, size_t max_length);
  virtual void ReadWrappedLine(std::string& s, size_t width);
  virtual void ReadWrappedLineKeepBlank(std::string& s, size_t width);
  virtual bool LineOpen() const;
  // Next line that is not a control line (empty when only those remain).
  virtual void ReadTextLine(std::string& s, size_t max_length);
  virtual FtnAddress GetOrigAddr() const;
  virtual FtnAddress GetDestAddr() const;
  virtual bool IsDeletedOrScanned() const;
  virtual void SetFromName(std::string_view s);
  virtual void SetToName(std::string_view s);
  virtual void SetSubject(std::string_view s);
  virtual void SetReplyTo(uint32_t number);
  virtual void SetFirstReply(uint32_t number);
  virtual void SetDestAddr(const FtnAddress& a);
  virtual void SetOrigAddr(const FtnAddress& a);
  virtual void SetDestAddrText(std::string_view text);
  virtual void SetOrigAddrText(std::string_view text);
  virtual void SetDateWritten(const DateTimeRec& dt);
  // Text emptied, status 0, header zeroed; the dates are not set.
  virtual void Reset();
  // Header zeroed, text emptied, both dates now, Kind := kind.
  virtual void Clear(uint8_t kind);
  virtual void SetKind(uint8_t kind);
  virtual std::string GetFromName() const;
  virtual std::string GetToName() const;
  virtual std::string GetSubject() const;
  virtual std::string MsgDebug() const;
  virtual std::string MakeMsgId();
  virtual bool AddViaLine(const FtnAddress& address, std::string_view text);

  // Direct access for the base kinds that load and store raw text.
  MsgHeader& header() { return header_; }
  const MsgHeader& header() const { return header_; }
  bool has_buffer() const { return buf_ != nullptr; }
  char* MsgTxt() { return buf_.get(); }  // null when there is no buffer
  const char* MsgTxt() const { return buf_.get(); }
  uint32_t buffer_size() const { return size_; }
  size_t text_length() const { return end_; }
  std::string_view text() const {
    return buf_ ? std::string_view(buf_.get(), end_) : std::string_view();
  }
  // Most text bytes the buffer holds (size - 1), 0 without a buffer.
  size_t capacity() const { return size_ ? size_ - 1 : 0; }
  // Sets the text end after bytes written straight into MsgTxt(); cut to
  // capacity(). Stores the NUL and puts the cursor at the start.
  void SetTextLength(size_t length);
  // Replaces the whole text (cut to capacity()); cursor at the start.
  void SetText(std::string_view text);
  size_t cursor() const { return cursor_; }
  void SetCursor(size_t position) { cursor_ = position < end_ ? position : end_; }
  int16_t status() const { return status_; }

 private:
  void EmptyText();
  bool FitsInsert(size_t count) const;
  void LogNoRoom(std::string_view s) const;
  void InsertAt(size_t position, std::string_view bytes, bool add_cr);
  void EraseRange(size_t from, size_t to);
  size_t LineEnd(size_t from) const;  // position after CR (and LF) or end
  size_t FindFrom(size_t from, std::string_view text) const;
  size_t FindLast(std::string_view text) const;
  bool AtLineStart(size_t position) const;
  void ReadWrapped(std::string& s, size_t width, bool keep_blank);

  struct CopyTag {};
  MEMMSG(CopyTag, const MEMMSG* source);

  // Control-line helpers (control_lines.cc).
  std::string LineAt(size_t position) const;
  void ReplaceLine(size_t position, std::string_view line);
  size_t SeenByBlockStart(size_t first_entry_size);

  MsgHeader header_;
  std::unique_ptr<char[]> buf_;
  size_t end_ = 0;     // index of the NUL that ends the text
  size_t cursor_ = 0;  // next read or write
  uint32_t size_ = 0;  // bytes allocated
  bool line_closed_ = true;
  int16_t status_ = 0;
};
