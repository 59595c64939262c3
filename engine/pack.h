#pragma once

// ZIP and CLEAN: the outbound packets are handed to the links they are
// addressed to, each link's packets are packed into its ARCmail bundle and
// the bundle is announced to the mailer; CLEAN removes the empty bundles of
// earlier days.

#include <cstdint>
#include <string>
#include <vector>

class ArcmailLinkPort;
class TosserBase;

// Adds files to an archive with the packer of the kind. The packed files
// are erased only when the archiver ended with 0 and the archive exists
// and grew; otherwise they stay and the run's status becomes -19. files is
// one file, or with is_list a list file of full names (one a line).
int16_t CallPacker(TosserBase& run, int kind, const std::string& archive, const std::string& files,
                   bool is_list);

// Routes the bundle code's packer calls to CallPacker and a made bundle to
// errorlevel 4. PackOutbound installs them; callers of PackArcmail outside
// it call this first.
void InstallPackerHooks();

// The full names of "*.pkt" in the outbound and the temporary outbound,
// sorted, each once.
std::vector<std::string> OutboundPacketFiles(const TosserBase& run);

// The ZIP command over the given links. Returns true when a bundle was made.
bool PackOutbound(TosserBase& run, const std::vector<ArcmailLinkPort*>& links);

// The ZIP command over the links of the run object's link list.
bool PackOutbound(TosserBase& run);

// The CLEAN command.
void CleanOutbound(TosserBase& run);
