#pragma once

// The GEcho 1.10 import: "SETUP.GE" (settings), "NODEFILE.GE" (links) and
// "AREAFILE.GE" with its index "AREAFILE.GEX" (areas and connections).

#include <cstdint>
#include <span>
#include <string>

#include "install/config_importer.h"

class GEchoImporter : public ConfigImporter {
 public:
  // dir with its trailing separator; no missing-file line for it.
  GEchoImporter(TosserBase& run, const std::string& dir);

  void TakeOverGEchoSetup();
  void ImportGEchoNodes();
  void ImportGEchoAreas();

  void TakeOverGEchoNode(std::span<const std::byte> record);
  void TakeOverGEchoArea(std::span<const std::byte> record, std::span<const std::byte> list,
                         uint16_t max_connections);

 private:
  uint8_t nodes_first_ = 1;
  std::string dir_;
};

void ImportGEcho(TosserBase& run, const std::string& dir);
