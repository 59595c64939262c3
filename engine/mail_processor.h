#pragma once

// MailProcessor: the engine class between TosserBase and the programs'
// command classes (ZLM's Tosser, ZLMCFG's editor). It adds the netmail
// folder opened at start, the error report of an earlier run taken up as a
// sysop note, and the shutdown of the engine: the collected sysop notes
// are posted, the local toss packet closed, the route rules freed and the
// duplicate database saved before the base part shuts down.
//
// The tossing state itself (local toss packet, bad and dupe areas, sysop
// notes, status screen) lives in the run's TossEngine (toss_engine.h).

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "config/tosser_base.h"

class MailProcessor : public TosserBase {
 public:
  explicit MailProcessor(uint16_t flags);
  ~MailProcessor() override;

  // Posts the sysop notes, closes the local toss packet, frees the route
  // rules, saves the duplicate database, then shuts the base part down.
  // Idempotent; runs also after a failed start.
  void Done() override;

  virtual void DrawStatusScreen();
  virtual void RelinkAreas(int mode);
  // An empty text posts the collected notes.
  virtual void AddSysopNote(std::string_view text);

  // Seconds since midnight when the start-up ran.
  int32_t start_second() const { return start_second_; }
  // Whole seconds since the start-up, from the monotonic clock: a run that
  // passes midnight or a clock change still counts right.
  int64_t elapsed_seconds() const;

  // The run-time error report an earlier run left in the configuration
  // directory.
  std::string ErrorReportPath() const { return config_dir() + "zelmor.err"; }

 protected:
  // The base start-up, then the netmail folder (status -5 when there is
  // none) and the error report of an earlier run.
  void StartUp() override;
  // Frees the netmail route rules; the routing code replaces it.
  virtual void FreeRouteRules();

 private:
  void OpenNetmailFolder();
  void TakeUpErrorReport();

  int32_t start_second_ = 0;
  std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
  bool processor_done_ = false;
};
