#pragma once

// The run-time error report "zelmor.err". On Linux a run-time error is a
// fatal signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) or an exception
// that nobody caught. The handler may use only async-signal-safe calls, so
// everything it needs (paths, program name, date) is prepared beforehand;
// it writes the report (via a temporary file and a rename), puts the three
// error lines into the open log, releases the lock file of this run, and
// then lets the signal end the process as it would have.
//
// A console break (SIGINT) releases the lock file too and ends the program
// with exit code 255.
//
// The error code of the report is the exit status a shell shows for the
// signal (128 + number); the address is the low 32 bits of the fault
// address, as segment (high word) and offset (low word).

#include <cstdint>
#include <string>
#include <string_view>

#include "config/lock_file.h"

// Installs the signal handlers and the terminate handler once.
void InstallErrorReport();

// The directory the report goes to (a native path with a trailing "/").
void SetErrorReportDirectory(const std::string& native_dir);
// Program name and version for the report (the date is taken at the
// moment of the failure).
void SetErrorReportProgram(std::string_view name, std::string_view version);
// The descriptor of the open log file, -1 when none.
void SetErrorReportLogFd(int fd);
// The lock file this run holds, to be released on every way out.
void SetEmergencyLock(const std::string& native_path, const LockStamp& stamp);
void ClearEmergencyLock();
// Releases the lock file registered above (when it is still ours).
void ReleaseEmergencyLock();

// The report text (lines with CR LF) as the handler writes it.
std::string FormatErrorReport(std::string_view date, std::string_view program,
                              std::string_view version, int code,
                              uint32_t address);
// The three log lines that follow the report.
std::string FormatErrorLogLines(int code, uint32_t address);
