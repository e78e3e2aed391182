// The layout generator refuses broken page descriptions, naming file and line.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Status stays -1 when the pipe cannot be opened or the generator is ended by a signal, so a crash
// fails both the tests that expect 0 and those that expect 1.
struct GenResult {
  int Status = -1;
  std::string Output;
  std::string Unbound;  // the available descriptors no widget binds and no line excuses
};

// Writes the description to pages.txt, runs the generator on it through the shell and gathers its
// exit status, its messages and the list of unbound descriptors. The process id in the folder name
// keeps test processes that run side by side apart; calls within one process share the folder and
// overwrite pages.txt.
GenResult Generate(const std::string& description) {
  const std::string dir = std::string(::testing::TempDir()) + "/layoutgen_" + std::to_string(getpid());
  mkdir(dir.c_str(), 0700);
  const std::string pages = dir + "/pages.txt";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the generator reads it.
  std::ofstream(pages) << description;
  const std::string command = std::string(KIVO_LAYOUTGEN_PATH) + " " + pages + " " + dir + "/KIVO.gui " + dir +
                              "/unbound.txt 2>&1";
  GenResult run;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[512];
  while (std::fgets(buffer, sizeof(buffer), pipe) != nullptr) run.Output += buffer;
  // pclose waits for the generator to end and returns a wait status, not the exit code, hence the
  // unpacking below.
  const int status = pclose(pipe);
  run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream unbound(dir + "/unbound.txt");
  run.Unbound.assign((std::istreambuf_iterator<char>(unbound)), std::istreambuf_iterator<char>());
  return run;
}

TEST(LayoutGenerator, AcceptsTheEditorsPages) {
  std::ifstream in(KIVO_PAGES_PATH);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const GenResult run = Generate(text);
  EXPECT_EQ(run.Status, 0) << run.Output;
  // Every available parameter is on a page or a dialog, or excused with its reason.
  EXPECT_EQ(run.Unbound, "") << "descriptors on no page (class index subindex name):\n" << run.Unbound;
}

TEST(LayoutGenerator, RefusesBrokenDescriptions) {
  // This knob covers columns 10 to 14 and rows 20 to 25. The caption case starts at row 27 and the
  // spin case ends at row 18, so the boxes leave one row free and only the text beside them can
  // collide.
  const std::string ok = "widget KNOB part:16 10 20 5 6 pages=2\n";
  struct Case {
    const char* what;
    std::string line;
    const char* message;
  } cases[] = {
      {"unknown key", "widget KNOB part:9999 10 30 5 6 pages=2\n", "unknown parameter key"},
      {"unbound knob", "widget KNOB - 10 30 5 6 pages=2\n", "needs a parameter key"},
      {"unknown chunk", "widget WXYZ part:17 10 30 5 6 pages=2\n", "unknown chunk ID"},
      {"off the window", "widget KNOB part:17 118 30 5 6 pages=2\n", "off the window"},
      {"off the grid", "widget KNOB part:17 10.5 30 5 6 pages=2\n", "off the grid"},
      {"overlap", "widget KNOB part:17 12 21 5 6 pages=2\n", "overlaps"},
      {"caption overlap", "widget SLCT part:155 10 27 5 2 pages=2 caption=\"Osc\"\n", "overlaps"},
      {"wide caption", "widget KNOB part:17 10 30 2 6 pages=2 caption=\"A very long caption\"\n", "wider than its box"},
      {"wide label", "widget KNOB part:62 10 30 3 6 pages=2\n", "wider than its box"},
      {"short knob", "widget KNOB part:17 10 30 5 4 pages=2\n", "6 cells high"},
      {"nameless button", "widget BTTN page:1 30 30 5 2 pages=2\n", "needs label="},
      {"named button labelled", "widget BTTN part:166 30 30 5 2 pages=2 label=\"Go\"\n", "draws its own name"},
      {"spin label room", "widget SPIN part:146 10 17 5 2 pages=2\n", "overlaps"},
      {"unbound reason", "unbound part:17\n", "unbound: key"},
      {"image id", "widget BTTN part:166 30 30 5 2 pages=2 images=512\n", "above 511"},
  };
  for (const Case& c : cases) {
    const GenResult run = Generate(ok + c.line);
    EXPECT_EQ(run.Status, 1) << c.what;
    EXPECT_NE(run.Output.find("pages.txt:2:"), std::string::npos) << c.what << ": " << run.Output;
    EXPECT_NE(run.Output.find(c.message), std::string::npos) << c.what << ": " << run.Output;
  }
  // The same widget on another page does not overlap.
  EXPECT_EQ(Generate(ok + "widget KNOB part:17 12 21 5 6 pages=0\n").Status, 0);
  // A widget covering a panel's frame (here its right edge) is refused; inside the panel, or with the panel on
  // another page, it is fine.
  const std::string panel = "panel 2 30 40 10 10 \"Voice\"\n";
  // The panel spans columns 30 to 40; a knob 5 wide at 37 reaches 42 and crosses the edge, while
  // one at 34 ends at 39, inside.
  const GenResult crossing = Generate(ok + panel + "widget KNOB part:17 37 42 5 6 pages=2\n");
  EXPECT_EQ(crossing.Status, 1);
  EXPECT_NE(crossing.Output.find("pages.txt:3: it crosses the frame of the panel \"Voice\""), std::string::npos)
      << crossing.Output;
  EXPECT_EQ(Generate(ok + panel + "widget KNOB part:17 34 42 5 6 pages=2\n").Status, 0);
  EXPECT_EQ(Generate(ok + panel + "widget KNOB part:17 37 42 5 6 pages=0\n").Status, 0);
}

}  // namespace
