#pragma once

// SCAN: new local mail in the message bases goes out. Echomail is handed to
// the links of its area through the normal forwarding code, netmail is
// copied into the netmail folder; the stored message is then marked scanned
// and sent, so that it never goes out twice.
//
// Either every base of the selected kinds is walked, or (option
// USEECHOMAILBBS without "/ALL") only the areas that the lists of new mail
// of editors and BBS programs name: ECHOMAIL.BBS and NETMAIL.BBS (Hudson),
// ECHOMAIL.JAM and NETMAIL.JAM, the ECHOTOSS.LOG file and Ezycom's
// msgexprt.bbs.

#include <cstdint>

class Area;
class MailProcessor;
class MEMMSG;
class MsgBase;

// The base kinds a SCAN walks; no switch selects all.
struct ScanSelection {
  bool hudson = false;
  bool jam = false;
  bool squish = false;
  bool ezycom = false;
  bool msg = false;
  bool all = false;  // "/ALL": walk the bases even with USEECHOMAILBBS

  bool Selects(char base_type) const;
  bool HudsonOnly() const { return hudson && !jam && !squish && !ezycom && !msg; }
};

// Reads the switches of the command line ("-Name" or "/Name", any case).
ScanSelection ReadScanSwitches();

// The SCAN command with the given selection.
void ScanBases(MailProcessor& run, const ScanSelection& selection);

// Scans the areas that the lists of new mail name; a list is erased once
// every entry went out or needs nothing, else it keeps the entries still to
// do (msgexprt.bbs is kept, the bytes of boards done reset to 0).
void ScanExportLists(MailProcessor& run);
// ECHOMAIL.BBS and NETMAIL.BBS in the Hudson directory.
void ScanHudson(MailProcessor& run);
// The Hudson message above `entry` of one ECHOMAIL.BBS/NETMAIL.BBS word,
// through an open Hudson base.
void ExportEchomail(MailProcessor& run, MsgBase* base, uint16_t entry);
// The same; false when the message should have gone out and did not (its
// list entry is kept then).
bool ExportHudsonEntry(MailProcessor& run, MsgBase* base, uint16_t entry);
// Writes a copy of a local netmail of the area into the netmail folder;
// true when it was written.
bool ExportNetmail(MailProcessor& run, MEMMSG* msg, Area* area);
// Visits at most last - first + 1 messages of the area's base, from the
// first one numbered first or higher.
void ScanAreaRange(MailProcessor& run, Area* area, int32_t first, int32_t last);
// The same; false when the base could not be read or a message that should
// have gone out did not.
bool ScanAreaRangeChecked(MailProcessor& run, Area* area, int32_t first, int32_t last);
