#pragma once

// UNZIP: the ARCmail bundles of the inbound directories are unpacked with
// the external archivers, and the plain routine that runs an external
// program.
//
// A bundle is extracted into a fresh work directory below the target, and
// only plain regular files with harmless names are moved up from there, so
// an archive can neither write outside the target nor plant links; a
// member whose name is taken in the target gets a free name instead of
// replacing it. Any failure leaves the bundle under "err" ("er0".."er9").

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TosserBase;

// Result codes of the external-program routines besides 0 and the sum of
// start error and exit code.
inline constexpr int16_t kExtNoProgram = -1;    // no run object, packer or program
inline constexpr int16_t kExtNotErased = -2;    // done, but the input stayed
inline constexpr int16_t kExtNotGrown = -3;     // archiver said 0, bundle did not grow
inline constexpr int16_t kExtRejected = -4;     // the archive held members not taken
inline constexpr int16_t kExtNoUnpacker = -19;  // no unpacker known for the archive

// Runs argv (argv[0] an absolute program path) in working_dir without a
// shell and waits; logs a failure. Returns start error + exit code.
int16_t RunExternal(const std::vector<std::string>& argv, std::string_view working_dir);

// Unpacks one bundle into target (the bundle's directory when empty) and
// erases it on success. A code other than 0 sets the run's status to -19.
int16_t CallUnpacker(TosserBase* run, const std::string& bundle, const std::string& target);

// Renames a failed bundle to extension "err", else the first free of
// "er0".."er9" (never replacing a file). The new name, "" when none was
// free (the bundle keeps its name).
std::string RenameBundleToErr(const std::string& bundle);

// The UNZIP command.
void UnpackInbound(TosserBase& run);
