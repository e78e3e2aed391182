#include "platform/shell.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/os_system.h"
#include "platform/temp_folder.h"

namespace {
// A folder with a stand-in "xdg-open" that records its arguments, one a line,
// and exits with $KIVO_TEST_EXIT; PATH holds only that folder and no window
// system is announced, so the message box only prints.
class ShellTest : public ::testing::Test {
 protected:
  ShellTest()
      : Path("PATH", Temp.Path("bin")),
        Display("DISPLAY", std::nullopt),
        Wayland("WAYLAND_DISPLAY", std::nullopt),
        ArgsFile("KIVO_TEST_ARGS", Temp.Path("args")),
        Exit("KIVO_TEST_EXIT", "0") {
    std::filesystem::create_directory(Temp.Path("bin"));
    AddProgram("xdg-open",
               "#!/bin/sh\n"
               "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$KIVO_TEST_ARGS\"\n"
               "exit $KIVO_TEST_EXIT\n");
  }

  void AddProgram(const std::string& name, const std::string& script) {
    WriteTextFile(Temp.Path("bin/" + name), script);
    chmod(Temp.Path("bin/" + name).c_str(), 0755);
  }

  CTempFolder Temp;
  CScopedEnv Path, Display, Wayland, ArgsFile, Exit;
};

TEST_F(ShellTest, TheTargetReachesTheHandlerAsOneArgumentNeverThroughAShell) {
  const std::string address = "https://example.org/a b?x=1&y='2' \"$(touch " + Temp.Path("pwned") + ")\";`id`";
  EXPECT_TRUE(COSystem::OpenWebPage(address.c_str()));
  EXPECT_EQ(ReadTextFile(Temp.Path("args")), address + "\n");
  EXPECT_FALSE(std::filesystem::exists(Temp.Path("pwned")));

  const std::string document = Temp.Path("-Manual $1.pdf");
  WriteTextFile(document, "%PDF");
  EXPECT_TRUE(COSystem::OpenDocument(document.c_str()));
  EXPECT_EQ(ReadTextFile(Temp.Path("args")), document + "\n");
}

TEST_F(ShellTest, ADocumentNameStartingWithADashIsNotAnOption) {
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(Temp.Path());
  WriteTextFile(Temp.Path("-help"), "text");
  const bool opened = COSystem::OpenDocument("-help");
  std::filesystem::current_path(previous);
  EXPECT_TRUE(opened);
  EXPECT_EQ(ReadTextFile(Temp.Path("args")), "./-help\n");
}

TEST_F(ShellTest, FailuresShowTheErrorMessage) {
  struct Case {
    bool web;
    std::string target;
    const char* exitStatus;
    std::string message;
  } cases[] = {
      {false, Temp.Path("missing.pdf"), "0", "Error: Document >" + Temp.Path("missing.pdf") + "< not found\n"},
      {false, Temp.Path("args-holder"), "2", "Error: Document >" + Temp.Path("args-holder") + "< not found\n"},
      {true, "https://example.org/", "4", "Error: Web page >https://example.org/< not found\n"},
  };
  WriteTextFile(Temp.Path("args-holder"), "exists");
  for (const Case& c : cases) {
    CScopedEnv exitStatus("KIVO_TEST_EXIT", c.exitStatus);
    testing::internal::CaptureStderr();
    const bool opened = c.web ? COSystem::OpenWebPage(c.target.c_str()) : COSystem::OpenDocument(c.target.c_str());
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(opened) << c.target;
    EXPECT_EQ(errors, c.message);
  }
}

TEST_F(ShellTest, NoHandlerInstalledIsAFailure) {
  std::filesystem::remove(Temp.Path("bin/xdg-open"));
  EXPECT_FALSE(ShellOpen("https://example.org/"));
  testing::internal::CaptureStderr();
  EXPECT_FALSE(COSystem::OpenWebPage("https://example.org/"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: Web page >https://example.org/< not found\n");
}

TEST_F(ShellTest, ReportsTheExitStatusOrAProgramStillRunning) {
  AddProgram("status", "#!/bin/sh\nexit 3\n");
  AddProgram("slow", "#!/bin/sh\nexec /bin/sleep 1 >/dev/null 2>&1\n");
  int status = -1;
  const char* const statusArgs[] = {"status", nullptr};
  EXPECT_EQ(ShellRun(statusArgs, 5000, &status), kShellFinished);
  EXPECT_EQ(status, 3);

  const char* const missingArgs[] = {"no-such-program", nullptr};
  EXPECT_EQ(ShellRun(missingArgs, 5000, &status), kShellNotStarted);

  const auto start = std::chrono::steady_clock::now();
  const char* const slowArgs[] = {"slow", nullptr};
  EXPECT_EQ(ShellRun(slowArgs, 50, &status), kShellStillRunning);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
  // The program that goes on running is no child of this process: no zombie is left.
  errno = 0;
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}
// Without a program to show the document (no xdg-open, or xdg-open finding
// none: its status 3) the editor says so in a window it does not wait for.
// The stand-in zenity stays up until the test lets it go, after the call has
// returned; a call that waited for it would see it give up after 20 seconds
// and write "timed out" instead.
TEST_F(ShellTest, ADocumentNoProgramCanShowGetsANoteThatDoesNotWait) {
  CScopedEnv display("DISPLAY", ":99");
  CScopedEnv release("KIVO_TEST_RELEASE", Temp.Path("release"));
  CScopedEnv shown("KIVO_TEST_SHOWN", Temp.Path("shown"));
  AddProgram("zenity",
             "#!/bin/sh\n"
             "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$KIVO_TEST_SHOWN.args\"\n"
             "i=0\n"
             "while [ ! -e \"$KIVO_TEST_RELEASE\" ] && [ $i -lt 200 ]; do /bin/sleep 0.1; i=$((i+1)); done\n"
             "if [ -e \"$KIVO_TEST_RELEASE\" ]; then echo released; else echo timed out; fi > \"$KIVO_TEST_SHOWN.tmp\"\n"
             "/bin/mv \"$KIVO_TEST_SHOWN.tmp\" \"$KIVO_TEST_SHOWN\"\n");
  const std::string document = Temp.Path("Manual.pdf");
  WriteTextFile(document, "%PDF");
  for (const bool withHandler : {true, false}) {
    SCOPED_TRACE(withHandler ? "xdg-open finds no program" : "no xdg-open");
    std::filesystem::remove(Temp.Path("release"));
    std::filesystem::remove(Temp.Path("shown"));
    CScopedEnv exitStatus("KIVO_TEST_EXIT", "3");
    if (!withHandler) std::filesystem::remove(Temp.Path("bin/xdg-open"));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(COSystem::OpenDocument(document.c_str()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: No viewer for >" + document + "< is installed\n");
    WriteTextFile(Temp.Path("release"), "");
    for (int i = 0; i < 400 && !std::filesystem::exists(Temp.Path("shown")); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(ReadTextFile(Temp.Path("shown")), "released\n");
    EXPECT_NE(ReadTextFile(Temp.Path("shown.args")).find("No viewer for >" + document + "< is installed"),
              std::string::npos);
  }
}

}  // namespace
