/*
 * Builds the file names of the outbound tree, keeps the flow files and fills in the file-attach
 * netmail. OutboundFileName joins the directory chosen by NodeDirectory, the node number in hex
 * and the extension. Flow lines and the netmail subject both go through NativePathOf, so either
 * way the mailer reads the same form of path. AppendFlowLine asks FlowFileHasText first and writes
 * only when no line matches.
 */
#include "config/outbound.h"

#include "baselib/zllib.h"
#include "config/text_file.h"
#include "msgstore/file_tools.h"
#include "msgstore/mem_msg.h"
#include "platform/file.h"
#include "platform/path_map.h"
#include "platform/same_path.h"

namespace pf = zelmor::platform;

namespace {

std::string LowerHex(uint16_t w) { return STLOCASE(HEXW(w)); }

// A trailing separator decides; failing that, a backslash anywhere means a DOS path, and the rest,
// the empty path included, gets "/".
char SeparatorOf(std::string_view dir) {
  if (!dir.empty() && (dir.back() == '/' || dir.back() == '\\')) return dir.back();
  return dir.find('\\') != std::string_view::npos ? '\\' : '/';
}

std::string NormalizedExtension(std::string_view extension) {
  std::string ext(extension.substr(0, 4));
  // Adding the dot can make five characters, hence the second cut: "FLOW" becomes ".FLOW", then
  // ".FLO".
  if (ext.empty() || ext[0] != '.') ext = ("." + ext).substr(0, 4);
  return STLOCASE(ext);
}

// The directory of an address's node: the outbound itself or its zone
// directory.
std::string NodeDirectory(const OutboundLayout& layout, const FtnAddress& a, bool make_dirs) {
  const std::string& out = layout.outbound;
  // Without this return, size() - 1 below would wrap around.
  if (out.empty()) return out;
  const char sep = SeparatorOf(out);
  // Drops the trailing separator and the first of four hex digits: "/x/out/" and zone 8 give
  // "/x/out.008".
  std::string zone_dir = out.substr(0, out.size() - 1) + "." + LowerHex(a.zone).substr(1);
  // Tested before the own zone, so an existing zone directory wins even there.
  if (DirExists(zone_dir)) return zone_dir + sep;
  if (layout.has_aka1 && layout.aka1_zone == a.zone) return out;
  std::string dir = zone_dir + sep;
  // A failure is ignored here; the name is returned all the same.
  if (make_dirs) (void)MakePath(dir);
  return dir;
}

}  // namespace

// Compares whole values, not bits: 3 (hold and direct) ends up as ".flo".
std::string FlowFileExtension(uint8_t flavour) {
  switch (flavour) {
    case kOutboundHold:
      return ".hlo";
    case kOutboundDirect:
      return ".dlo";
    case kOutboundCrash:
      return ".clo";
    default:
      return ".flo";
  }
}

std::string OutboundFileName(const OutboundLayout& layout, const FtnAddress& address,
                             std::string_view extension, bool make_dirs) {
  const std::string ext = NormalizedExtension(extension);
  std::string dir = NodeDirectory(layout, address, make_dirs);
  const std::string node = LowerHex(address.net) + LowerHex(address.node);
  if (address.point == 0) return dir + node + ext;
  const char sep = SeparatorOf(dir.empty() ? layout.outbound : dir);
  std::string point_dir = dir + node + ".pnt";
  if (make_dirs && !DirExists(point_dir)) (void)MakePath(point_dir + sep);
  // The node is already in the directory name, so the file name holds just the point: 9:876/54.3
  // gives "036c0036.pnt/00000003".
  return point_dir + sep + "0000" + LowerHex(address.point) + ext;
}

// The mailer reads these lines from its own directory.
std::string NativePathOf(std::string_view stored) { return pf::AbsoluteNativePath(stored); }

std::string FlowFileLine(std::string_view stored_file, uint8_t prefix_mode) {
  std::string prefix = prefix_mode == kFlowTruncate ? "#" : prefix_mode == kFlowDelete ? "^" : "";
  return prefix + NativePathOf(stored_file);
}

bool FlowFileHasText(const std::string& flow_file, std::string_view text) {
  std::vector<std::string> lines;
  // A missing or unreadable flow file counts as holding no match.
  if (!FileExists(flow_file) || !ReadTextLines(flow_file, &lines)) return false;
  for (const std::string& line : lines) {
    if (line.find(text) != std::string::npos) return true;
    // A line for the same file spelled otherwise ("/out/./x", a link).
    std::string entry = TRIM(line);
    // Strips one leading mark, so "^/out/x.pkt" is compared as "/out/x.pkt"; a line of a mark
    // alone becomes empty and is skipped.
    if (!entry.empty() && std::string_view("#^~-!@").find(entry[0]) != std::string_view::npos) {
      entry.erase(0, 1);
    }
    if (!entry.empty() && pf::SamePath(entry, text)) return true;
  }
  return false;
}

namespace {

// True when the file's last byte is not a line end (a line was left open).
bool EndsOpen(pf::File& file) {
  int64_t size = 0;
  // An empty file has no open line, and size - 1 would be no valid offset.
  if (file.Size(&size) != 0 || size == 0) return false;
  char last = 0;
  size_t done = 0;
  if (file.ReadAt(size - 1, &last, 1, &done) != 0 || done != 1) return false;
  return last != '\n';
}

}  // namespace

FlowAppend AppendFlowLine(const std::string& flow_file, std::string_view line,
                          std::string_view match) {
  const std::string text = std::string(line) + "\r\n";
  pf::File file;
  if (FileExists(flow_file)) {
    if (FlowFileHasText(flow_file, match)) return FlowAppend::kPresent;
    if (file.Open(flow_file, pf::OpenMode::kReadWrite) != 0) {
      return FlowAppend::kAppendFailed;
    }
    // The missing line end and the new line go out in one write.
    std::string out = EndsOpen(file) ? "\r\n" + text : text;
    if (file.SeekEnd() != 0 || file.Write(out.data(), out.size()) != 0) {
      (void)file.Close();
      return FlowAppend::kAppendFailed;
    }
    return file.Close() == 0 ? FlowAppend::kAdded : FlowAppend::kAppendFailed;
  }
  // Exclusive creation fails if the file has appeared since the check above, so its content is not
  // overwritten.
  if (file.Open(flow_file, pf::OpenMode::kCreateExclusive) != 0) {
    return FlowAppend::kCreateFailed;
  }
  if (file.Write(text.data(), text.size()) != 0) {
    (void)file.Close();
    return FlowAppend::kAppendFailed;
  }
  return file.Close() == 0 ? FlowAppend::kAdded : FlowAppend::kAppendFailed;
}

void BuildArcmailAttach(MEMMSG* msg, std::string_view file_name, std::string_view to_name,
                        const FtnAddress& dest, const FtnAddress& orig, uint8_t flavour,
                        std::string_view program) {
  msg->Clear(kKindNetmail);
  msg->SetFromName("ARCmail");
  msg->SetToName(to_name.size() > 1 ? to_name : std::string_view("Sysop"));
  // The addresses go in before the MSGID and INTL lines, which are built from them and get no
  // address passed.
  msg->SetOrigAddr(orig);
  msg->SetDestAddr(dest);
  msg->SetSubject(NativePathOf(file_name));
  (void)msg->SetMsgId();
  msg->SetIntlKludge();
  msg->SetKludge(
      "\x01"
      "TID:",
      program);
  // The literal is split because F is a hex digit and would otherwise become part of the escape.
  msg->SetKludge(
      "\x01"
      "FLAGS",
      "TFS XMA");
  uint32_t attr = MsgFlags::Local | MsgFlags::Private | MsgFlags::KillSent | MsgFlags::FileAttach |
                  kAttrTruncFile;
  // Bits are tested singly, unlike in FlowFileExtension: flavour 3 sets both Hold and Direct.
  if (flavour == kOutboundHold) attr |= MsgFlags::Hold;
  if (flavour == kOutboundDirect) attr |= MsgFlags::Direct;
  if (flavour == kOutboundCrash) attr |= MsgFlags::Crash;
  msg->header().Attributes |= attr;
}
