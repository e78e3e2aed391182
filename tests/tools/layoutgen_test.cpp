// The layout generator refuses broken page descriptions, naming file and line.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "tools/command_run.h"

namespace {

using GenResult = CommandRun;

GenResult Generate(const std::string& description) {
  const std::string dir = std::string(::testing::TempDir()) + "/layoutgen_" + std::to_string(getpid());
  mkdir(dir.c_str(), 0700);
  const std::string pages = dir + "/pages.txt";
  std::ofstream(pages) << description;
  return RunCommand(std::string(KIVO_LAYOUTGEN_PATH) + " " + pages + " " + dir + "/KIVO.gui " + dir +
                    "/unbound.txt 2>&1");
}

TEST(LayoutGenerator, AcceptsTheEditorsPages) {
  std::ifstream in(KIVO_PAGES_PATH);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const GenResult run = Generate(text);
  EXPECT_EQ(run.Status, 0) << run.Output;
}

TEST(LayoutGenerator, RefusesBrokenDescriptions) {
  const std::string ok = "widget KNOB part:16 10 20 5 4 pages=2\n";
  struct Case {
    const char* what;
    std::string line;
    const char* message;
  } cases[] = {
      {"unknown key", "widget KNOB part:9999 10 30 5 4 pages=2\n", "unknown parameter key"},
      {"unbound knob", "widget KNOB - 10 30 5 4 pages=2\n", "needs a parameter key"},
      {"unknown chunk", "widget WXYZ part:17 10 30 5 4 pages=2\n", "unknown chunk ID"},
      {"off the window", "widget KNOB part:17 118 30 5 4 pages=2\n", "off the window"},
      {"off the grid", "widget KNOB part:17 10.5 30 5 4 pages=2\n", "off the grid"},
      {"overlap", "widget KNOB part:17 12 21 5 4 pages=2\n", "overlaps"},
      {"caption overlap", "widget KNOB part:17 10 25 5 4 pages=2\n", "overlaps"},
      {"wide caption", "widget KNOB part:17 10 30 2 4 pages=2 caption=\"A very long caption\"\n", "wider than its box"},
      {"image id", "widget BTTN part:166 30 30 5 2 pages=2 images=512\n", "above 511"},
  };
  for (const Case& c : cases) {
    const GenResult run = Generate(ok + c.line);
    EXPECT_EQ(run.Status, 1) << c.what;
    EXPECT_NE(run.Output.find("pages.txt:2:"), std::string::npos) << c.what << ": " << run.Output;
    EXPECT_NE(run.Output.find(c.message), std::string::npos) << c.what << ": " << run.Output;
  }
  // The same widget on another page does not overlap.
  EXPECT_EQ(Generate(ok + "widget KNOB part:17 12 21 5 4 pages=0\n").Status, 0);
}

}  // namespace
