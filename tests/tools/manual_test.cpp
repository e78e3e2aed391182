// The user manual that Help opens: built into the build tree's data folder
// as a PDF that a reader can show (poppler's tools read it here), with every
// page of the editor pictured, the chapters a user looks for, the same bytes
// from the same sources, and found by Help where the program finds its data.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "gui/gui_object.h"
#include "platform/global_data.h"
#include "platform/shell_wait.h"
#include "platform/temp_folder.h"
#include "tools/command_run.h"

namespace {

const std::string kManual = std::string(KIVO_FACTORY_DATA_DIR) + "Manual.pdf";

std::string Quoted(const std::string& text) {
  std::string quoted(1, '\'');
  quoted.append(text);
  quoted.push_back('\'');
  return quoted;
}

TEST(Manual, IsAPdfThatAReaderOpensWithEveryPageOfTheEditorPictured) {
  const std::string pdf = ReadTextFile(kManual);
  ASSERT_GT(pdf.size(), 1000u) << kManual << " is missing";
  EXPECT_EQ(pdf.substr(0, 5), "%PDF-");
  const CommandRun info = RunCommand("pdfinfo " + Quoted(kManual) + " 2>&1");
  ASSERT_EQ(info.Status, 0) << info.Output;
  EXPECT_NE(info.Output.find("pts (A4)"), std::string::npos) << info.Output;

  // Each of the 13 pages of the editor is in it, whole: an image of 960 x 650
  // pixels, read back without an error.
  const CommandRun images = RunCommand("pdfimages -list " + Quoted(kManual) + " 2>&1");
  ASSERT_EQ(images.Status, 0) << images.Output;
  std::istringstream rows(images.Output);
  int pictures = 0;
  for (std::string row; std::getline(rows, row);) {
    std::istringstream fields(row);
    std::string page, number, type, width, height, colour;
    fields >> page >> number >> type >> width >> height >> colour;
    if (type == "image") {
      EXPECT_EQ(width + "x" + height, "960x650") << row;
      EXPECT_EQ(colour, "rgb") << row;
      ++pictures;
    }
  }
  EXPECT_EQ(pictures, 13) << images.Output;
}

TEST(Manual, HasTheChaptersAUserLooksFor) {
  const CommandRun text = RunCommand("pdftotext -enc UTF-8 " + Quoted(kManual) + " - 2>&1");
  ASSERT_EQ(text.Status, 0) << text.Output;
  // Words broken at a line end join again.
  std::string words;
  for (char c : text.Output) words.push_back(c == '\n' ? ' ' : c);
  const char* const wanted[] = {
      // the pages and their captions under the pictures
      "The Mixer page", "The Effects page", "The profiKIVO page", "The Modulation & 8D page", "The Sequencer page",
      "The microKIVO page", "The specKIVO page", "The fmKIVO page", "The formanKIVO page", "The waveKIVO page",
      "The anaKIVO page", "The Song page", "The Settings page",
      // the subjects
      "The seven synthesis types", "The modulation matrix", "The 8D controller", "The arpeggiator",
      "The step sequencer", "Making a song", "Multisamples", "Recording", "kivo-render", "kivo-play",
      "Load bank...", "Save project...", "Save preset...", "Help...", "~/.local/share/kivo/Project/"};
  for (const char* phrase : wanted) EXPECT_NE(words.find(phrase), std::string::npos) << phrase;
}

// The document is made again from the same sources into a folder of the test:
// the same bytes, so a build is reproducible and a changed manual shows in a diff.
TEST(Manual, TheSameSourcesGiveTheSameFile) {
  CTempFolder temp;
  const std::string command = Quoted(KIVO_CMAKE_COMMAND) + " -DGROFF=" + Quoted(KIVO_GROFF_PATH) +
                              " -DSOURCE=" + Quoted(KIVO_MANUAL_SOURCE) + " -DPICTURES=" +
                              Quoted(KIVO_MANUAL_PICTURE_DIR) + " -DOUTPUT=" + Quoted(temp.Path("Manual.pdf")) +
                              " -P " + Quoted(KIVO_MANUAL_SCRIPT) + " 2>&1";
  const CommandRun again = RunCommand(command);
  ASSERT_EQ(again.Status, 0) << again.Output;
  EXPECT_TRUE(ReadTextFile(temp.Path("Manual.pdf")) == ReadTextFile(kManual));
}

// A source with a fault stops the build with groff's message, and leaves no
// document behind.
TEST(Manual, AFaultOfTheSourceStopsTheBuild) {
  CTempFolder temp;
  WriteTextFile(temp.Path("broken.ms"), ".PP\nA picture that is not there:\n\\X'pdf: pdfpic missing.pdf -L 1i'\n");
  const std::string command = Quoted(KIVO_CMAKE_COMMAND) + " -DGROFF=" + Quoted(KIVO_GROFF_PATH) +
                              " -DSOURCE=" + Quoted(temp.Path("broken.ms")) + " -DPICTURES=" + Quoted(temp.Path()) +
                              " -DOUTPUT=" + Quoted(temp.Path("Manual.pdf")) + " -P " + Quoted(KIVO_MANUAL_SCRIPT) +
                              " 2>&1";
  const CommandRun run = RunCommand(command);
  EXPECT_NE(run.Status, 0);
  EXPECT_NE(run.Output.find("missing.pdf"), std::string::npos) << run.Output;
  EXPECT_FALSE(std::filesystem::exists(temp.Path("Manual.pdf")));
  EXPECT_FALSE(std::filesystem::exists(temp.Path("Manual.pdf.part")));
}

// Help in the build tree: the data folder the program finds beside itself
// (no KIVO_DATA_DIR) holds the manual, and Help hands exactly that file to the
// desktop's handler.
TEST(Manual, HelpOpensTheManualOfTheBuildTree) {
  CTempFolder temp;
  std::filesystem::create_directory(temp.Path("bin"));
  WriteTextFile(temp.Path("bin/xdg-open"), "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$KIVO_TEST_OPENED\"\n");
  std::filesystem::permissions(temp.Path("bin/xdg-open"), std::filesystem::perms::owner_all);
  CScopedEnv path("PATH", temp.Path("bin"));
  CScopedEnv opened("KIVO_TEST_OPENED", temp.Path("opened"));
  CScopedEnv display("DISPLAY", std::nullopt);
  CScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);

  char found[kPathMax];
  {
    CScopedEnv noDataDir("KIVO_DATA_DIR", std::nullopt);
    ASSERT_TRUE(CGlobalData::FindInstallPath(found, sizeof(found)));
  }
  EXPECT_EQ(std::filesystem::canonical(found), std::filesystem::canonical(KIVO_FACTORY_DATA_DIR));
  char saved[sizeof(gGlobalData.InstallPath)];
  std::memcpy(saved, gGlobalData.InstallPath, sizeof(saved));
  std::memcpy(gGlobalData.InstallPath, found, sizeof(found));
  std::unique_ptr<GUIObject> background(CreateGUIObject("BKGD"));
  testing::internal::CaptureStderr();
  EXPECT_TRUE(background->MenuCommand(399, 0));
  EXPECT_TRUE(ServeUntilAllEnded()) << "the handler runs on its own; the editor's idle collects it";
  const std::string errors = testing::internal::GetCapturedStderr();
  std::memcpy(gGlobalData.InstallPath, saved, sizeof(saved));
  EXPECT_EQ(errors, "");
  EXPECT_EQ(ReadTextFile(temp.Path("opened")), std::string(found) + "Manual.pdf\n");
}

}  // namespace
