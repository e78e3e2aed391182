// The include-direction check: the repository follows the layer order, and a
// tree with one include planted against it (or a folder outside the order)
// is refused with the file and line named.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/temp_folder.h"
#include "tools/command_run.h"

namespace {

// Standard error is merged into the output so that a message is found whichever stream the script
// writes it to. Status 0 means the tree was accepted and 1 that it was refused.
CommandRun RunCheck(const std::string& root) {
  return RunCommand(std::string("bash ") + KIVO_SOURCE_DIR + "/tools/check-includes.sh " + root + " 2>&1");
}

// A small tree in the repository's shape: each layer includes the one below.
void WriteLayeredTree(const CTempFolder& tree) {
  for (const char* folder : {"src/platform", "src/engine", "src/midi", "src/sequencer", "src/gui", "src/instrument",
                             "src/hostlib", "apps/kivo-render"})
    std::filesystem::create_directories(tree.Path(folder));
  WriteTextFile(tree.Path("src/platform/numeric.h"), "#pragma once\n");
  WriteTextFile(tree.Path("src/engine/engine.h"), "#pragma once\n#include \"platform/numeric.h\"\n");
  WriteTextFile(tree.Path("src/midi/midi.h"), "#pragma once\n#include \"engine/engine.h\"\n");
  WriteTextFile(tree.Path("src/midi/instrument_host.h"), "#pragma once\n#include \"midi/midi.h\"\n");
  // Besides its direct neighbour this file includes a layer further down and a system header, and
  // both must be accepted.
  WriteTextFile(tree.Path("src/sequencer/sequencer.cpp"),
                "#include <cstdio>\n#include \"midi/midi.h\"\n#include \"engine/engine.h\"\n");
  WriteTextFile(tree.Path("src/gui/editor.cpp"), "#include \"sequencer/sequencer.h\"\n");
  WriteTextFile(tree.Path("src/instrument/synth.cpp"), "#include \"gui/editor.h\"\n#include \"midi/midi.h\"\n");
  WriteTextFile(tree.Path("src/hostlib/adaptor.cpp"), "#include \"instrument/synth.h\"\n");
  // An include without a folder, such as render_loop.h, must pass too. Several headers named in
  // this tree are never created, so the check has to judge the include text alone.
  WriteTextFile(tree.Path("apps/kivo-render/main.cpp"), "#include \"hostlib/adaptor.h\"\n#include \"render_loop.h\"\n");
}

TEST(IncludeOrder, TheRepositoryFollowsTheLayerOrder) {
  const CommandRun run = RunCheck(KIVO_SOURCE_DIR);
  EXPECT_EQ(run.Status, 0) << run.Output;
}

// The baseline for the refusals below: the same tree passes here, so only the file each of them
// adds can cause the failure.
TEST(IncludeOrder, AcceptsATreeThatFollowsTheOrder) {
  CTempFolder tree;
  WriteLayeredTree(tree);
  const CommandRun run = RunCheck(tree.Path());
  EXPECT_EQ(run.Status, 0) << run.Output;
}

TEST(IncludeOrder, RefusesAPlantedUpwardInclude) {
  // The messages pin the path relative to the root and the line number. System includes and blank
  // lines count as lines, hence 2 for the first case and 3 for settings.h, and spaces around the #
  // must not hide an include.
  struct Case {
    const char* file;
    const char* text;
    const char* message;
  } cases[] = {
      {"src/sequencer/arpeggiator.cpp", "#include <cmath>\n#include \"instrument/synth.h\"\n",
       "src/sequencer/arpeggiator.cpp:2: includes instrument/"},
      {"src/engine/effects.cpp", "  #  include \"params/pi_base.h\"\n", "src/engine/effects.cpp:1: includes params/"},
      {"src/platform/settings.h", "#pragma once\n\n#include \"engine/engine.h\"\n",
       "src/platform/settings.h:3: includes engine/"},
      {"src/gui/menus.cpp", "#include \"hostlib/adaptor.h\"\n", "src/gui/menus.cpp:1: includes hostlib/"},
  };
  for (const Case& c : cases) {
    // A new tree for each case keeps an earlier planted file from causing the refusal.
    CTempFolder tree;
    WriteLayeredTree(tree);
    WriteTextFile(tree.Path(c.file), c.text);
    const CommandRun run = RunCheck(tree.Path());
    // Expects exactly 1, so a script that could not be started, which bash reports as 127, does
    // not pass for a refusal.
    EXPECT_EQ(run.Status, 1) << c.file << "\n" << run.Output;
    EXPECT_NE(run.Output.find(c.message), std::string::npos) << run.Output;
  }
}

TEST(IncludeOrder, RefusesAFolderOutsideTheOrder) {
  CTempFolder tree;
  WriteLayeredTree(tree);
  std::filesystem::create_directories(tree.Path("src/os"));
  // The include itself points down to the lowest layer and would be allowed, which leaves the
  // unknown folder as the only reason to refuse.
  WriteTextFile(tree.Path("src/os/shell.cpp"), "#include \"platform/numeric.h\"\n");
  const CommandRun run = RunCheck(tree.Path());
  EXPECT_EQ(run.Status, 1) << run.Output;
  EXPECT_NE(run.Output.find("src/os: a folder outside the layer order"), std::string::npos) << run.Output;
}

}  // namespace
