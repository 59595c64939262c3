#pragma once

// DOS error numbers, the currency of every platform call: 0 is success.
// Callers above the platform only ever see these, never errno.

namespace zelmor::platform {

inline constexpr int kDosOk = 0;
inline constexpr int kDosInvalidFunction = 1;  // also "no locking support"
inline constexpr int kDosFileNotFound = 2;
inline constexpr int kDosPathNotFound = 3;
inline constexpr int kDosTooManyOpenFiles = 4;
inline constexpr int kDosAccessDenied = 5;
inline constexpr int kDosInvalidHandle = 6;
inline constexpr int kDosInsufficientMemory = 8;
inline constexpr int kDosInvalidData = 13;
inline constexpr int kDosInvalidDrive = 15;
inline constexpr int kDosNotSameDevice = 17;
inline constexpr int kDosNoMoreFiles = 18;
inline constexpr int kDosWriteProtected = 19;
inline constexpr int kDosSeekError = 25;
inline constexpr int kDosWriteFault = 29;
inline constexpr int kDosReadFault = 30;
inline constexpr int kDosGeneralFailure = 31;
inline constexpr int kDosSharingViolation = 32;
inline constexpr int kDosLockViolation = 33;
inline constexpr int kDosHandleEof = 38;
inline constexpr int kDosDiskFull = 39;
inline constexpr int kDosFileExists = 80;
inline constexpr int kDosCannotMake = 82;
inline constexpr int kDosInvalidParameter = 87;

// Maps a Linux errno value onto the nearest DOS error number.
int DosErrorFromErrno(int err);

}  // namespace zelmor::platform
