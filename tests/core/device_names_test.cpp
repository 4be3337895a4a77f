// Names Windows keeps for devices: told apart from names that only look
// like them, and refused as captures and as outputs with the name given.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "cli/run.h"
#include "convert/save_engine.h"
#include "tests/core/scratch_folder.h"

namespace {

TEST(DeviceNames, WhichNamesAreDevices) {
  const struct {
    const char* path;
    const char* device;
  } cases[] = {
      {"CON.PDB", "CON"},       {"in\\con.pdb", "con"},     {"in/Nul.BSV", "Nul"},
      {"C:NUL", "NUL"},         {"aux", "aux"},             {"PRN.tar.gz", "PRN"},
      {"COM1.PDB", "COM1"},     {"lpt9.bmp", "lpt9"},       {"NUL .PDB", "NUL"},
      {"CONOUT$.PDB", "CONOUT$"}, {"COM\xB9.PDB", "COM\xB9"},
      {"COM0.PDB", ""},         {"COM10.PDB", ""},          {"CONSOLE.PDB", ""},
      {"XCON.PDB", ""},         {"CON\\ZTK0001.PDB", ""},   {"ZTK0001.PDB", ""},
      {".CON", ""},             {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(convert::DeviceNameOf(c.path), c.device) << c.path;
}

#ifdef _WIN32
// pelltrim-cli.exe given device names: each refused with its name, nothing
// opened (a console would wait for input), nothing written.
TEST(DeviceNames, TheCliRefusesThemByName) {
  scratch::ScratchFolder out;
  std::ostringstream o, e;
  const int code = cli::Run({"-o", out.path(), "CON.PDB", "nul.bsv", "COM1.PDB"}, o, e, false);
  EXPECT_EQ(code, 1);
  EXPECT_EQ(o.str(), "0 converted, 3 failed\n");
  EXPECT_EQ(e.str(),
            "pelltrim-cli: CON.PDB: \"CON\" is the name of a device on Windows, not of a file\n"
            "pelltrim-cli: nul.bsv: \"nul\" is the name of a device on Windows, not of a file\n"
            "pelltrim-cli: COM1.PDB: \"COM1\" is the name of a device on Windows, not of a "
            "file\n");
  EXPECT_EQ(out.Names(), std::vector<std::string>{});
}
#endif

}  // namespace
