#pragma once

// Bits of the three sets of the run object: the pending commands (Mode),
// the main options (OptionFlags) and the area-manager options (AreaMgrFlags).

#include <cstdint>

// Mode: one bit per ZLM command; the run loop takes the lowest first.
inline constexpr uint32_t kModeUnzip = 0x0001;
inline constexpr uint32_t kModeToss = 0x0002;
inline constexpr uint32_t kModeSayErr = 0x0004;
inline constexpr uint32_t kModeScan = 0x0008;
inline constexpr uint32_t kModeMgr = 0x0010;
inline constexpr uint32_t kModeNotify = 0x0020;
inline constexpr uint32_t kModeRelink = 0x0040;
inline constexpr uint32_t kModePack = 0x0080;
inline constexpr uint32_t kModeBad = 0x0100;
inline constexpr uint32_t kModeZip = 0x0200;
inline constexpr uint32_t kModeImport = 0x0400;
inline constexpr uint32_t kModeTossII = 0x0800;
inline constexpr uint32_t kModeClean = 0x1000;
inline constexpr uint32_t kModeDailyStats = 0x8000;
// A request, never stored: AddMode switches debug mode on with it.
inline constexpr uint32_t kModeDebugRequest = 0x00080000;
// TakeMode looks only at these bits.
inline constexpr uint32_t kModeTakeable = 0xFFFF;

// OptionFlags.
inline constexpr uint32_t kOptKill0ByteNm = 0x1;
inline constexpr uint32_t kOptKillSentNm = 0x2;
inline constexpr uint32_t kOptKillDupes = 0x4;
inline constexpr uint32_t kOptKillBadMails = 0x8;
inline constexpr uint32_t kOptBounceBadDestNm = 0x10;
inline constexpr uint32_t kOptStrictAkaCheck = 0x20;
inline constexpr uint32_t kOptHandleFattachNm = 0x40;
inline constexpr uint32_t kOptUseEchomailBbs = 0x80;
inline constexpr uint32_t kOptTwoPassToss = 0x100;
inline constexpr uint32_t kOptMultiline = 0x200;
inline constexpr uint32_t kOptPathDupeCheck = 0x400;
inline constexpr uint32_t kOptCrcDupeCheck = 0x800;
inline constexpr uint32_t kOptSeenByDupeCheck = 0x1000;
inline constexpr uint32_t kOptPickAliasMsg = 0x2000;
inline constexpr uint32_t kOptNoInfoMsg = 0x4000;
inline constexpr uint32_t kOptSayErrDirect = 0x8000;
inline constexpr uint32_t kOptReturnReceipt = 0x10000;
inline constexpr uint32_t kOptAutoExportAreasBbs = 0x20000;
inline constexpr uint32_t kOptAutoExportTimEdCfg = 0x40000;
inline constexpr uint32_t kOptAutoExportGoldEdCfg = 0x80000;
inline constexpr uint32_t kOptAutoExportSquishCfg = 0x100000;
inline constexpr uint32_t kOptCopySentNetmail = 0x200000;
inline constexpr uint32_t kOptUnzipUnsecureInbound = 0x400000;

// AreaMgrFlags.
inline constexpr uint32_t kMgrKillAreaMgrReq = 0x1;
inline constexpr uint32_t kMgrKillAreaMgrMsg = 0x2;
inline constexpr uint32_t kMgrSendStartMsg = 0x4;

// The lowest takeable bit of mode, 0 when none.
constexpr uint32_t LowestTakeableBit(uint32_t mode) {
  uint32_t m = mode & kModeTakeable;
  return m & (~m + 1);
}
