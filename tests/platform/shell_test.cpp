#include "platform/shell.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <signal.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/message_box.h"
#include "platform/os_system.h"
#include "platform/temp_folder.h"

namespace {

using Clock = std::chrono::steady_clock;

// Runs the editor's idle work for the shell's programs until every program
// started has ended (at most 20 s); true when they all did.
bool ServeUntilAllEnded() {
  for (auto end = Clock::now() + std::chrono::seconds(20); Clock::now() < end;) {
    ServeShellPrograms();
    if (CountShellPrograms() == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// The process id a stand-in wrote into `path`, waiting for it (0: none came).
pid_t WaitForPid(const std::string& path) {
  for (auto end = Clock::now() + std::chrono::seconds(20); Clock::now() < end;) {
    const pid_t pid = static_cast<pid_t>(std::atoi(ReadTextFile(path).c_str()));
    if (pid > 0) return pid;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return 0;
}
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
  ASSERT_TRUE(ServeUntilAllEnded());
  EXPECT_EQ(ReadTextFile(Temp.Path("args")), address + "\n");
  EXPECT_FALSE(std::filesystem::exists(Temp.Path("pwned")));

  const std::string document = Temp.Path("-Manual $1.pdf");
  WriteTextFile(document, "%PDF");
  EXPECT_TRUE(COSystem::OpenDocument(document.c_str()));
  ASSERT_TRUE(ServeUntilAllEnded());
  EXPECT_EQ(ReadTextFile(Temp.Path("args")), document + "\n");
}

TEST_F(ShellTest, ADocumentNameStartingWithADashIsNotAnOption) {
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(Temp.Path());
  WriteTextFile(Temp.Path("-help"), "text");
  const bool opened = COSystem::OpenDocument("-help");
  const bool ended = ServeUntilAllEnded();
  std::filesystem::current_path(previous);
  EXPECT_TRUE(opened);
  EXPECT_TRUE(ended);
  EXPECT_EQ(ReadTextFile(Temp.Path("args")), "./-help\n");
}

// A missing document is reported at once; a handler that ends without
// taking its target is reported when its end is collected (the editor's
// idle), since nothing waits for it.
TEST_F(ShellTest, FailuresShowTheErrorMessage) {
  struct Case {
    bool web;
    std::string target;
    const char* exitStatus;
    bool started;  // the handler ran; the report follows its end
    std::string message;
  } cases[] = {
      {false, Temp.Path("missing.pdf"), "0", false, "Error: Document >" + Temp.Path("missing.pdf") + "< not found\n"},
      {false, Temp.Path("args-holder"), "2", true, "Error: Document >" + Temp.Path("args-holder") + "< not found\n"},
      {true, "https://example.org/", "4", true, "Error: Web page >https://example.org/< not found\n"},
      {true, "https://example.org/", "0", true, ""},
  };
  WriteTextFile(Temp.Path("args-holder"), "exists");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target + " " + c.exitStatus);
    CScopedEnv exitStatus("KIVO_TEST_EXIT", c.exitStatus);
    testing::internal::CaptureStderr();
    const bool opened = c.web ? COSystem::OpenWebPage(c.target.c_str()) : COSystem::OpenDocument(c.target.c_str());
    const std::string atOnce = testing::internal::GetCapturedStderr();
    testing::internal::CaptureStderr();
    const bool ended = ServeUntilAllEnded();
    const std::string later = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(ended);
    EXPECT_EQ(opened, c.started);
    EXPECT_EQ(c.started ? later : atOnce, c.message);
    EXPECT_EQ(c.started ? atOnce : later, "");
  }
}

TEST_F(ShellTest, NoHandlerInstalledIsAFailure) {
  std::filesystem::remove(Temp.Path("bin/xdg-open"));
  EXPECT_FALSE(ShellOpen("https://example.org/"));
  EXPECT_EQ(CountShellPrograms(), 0);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(COSystem::OpenWebPage("https://example.org/"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: Web page >https://example.org/< not found\n");
}

TEST_F(ShellTest, AChildReportsItsOutputAndExitStatusWithoutBeingWaitedFor) {
  AddProgram("status", "#!/bin/sh\nprintf 'one\\ntwo'\nexit 3\n");
  CChildProcess child;
  const char* const statusArgs[] = {"status", nullptr};
  ASSERT_TRUE(child.Start(statusArgs, true));
  EXPECT_FALSE(child.Start(statusArgs, true)) << "one program at a time";
  for (auto end = Clock::now() + std::chrono::seconds(20); child.Poll() && Clock::now() < end;)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_FALSE(child.IsRunning());
  EXPECT_EQ(child.GetExitStatus(), 3);
  EXPECT_EQ(child.GetOutput(), "one\ntwo");
  EXPECT_TRUE(child.OutputFits());

  const char* const missingArgs[] = {"no-such-program", nullptr};
  EXPECT_FALSE(child.Start(missingArgs, false));

  // More output than is kept: what is kept is whole, and it says so.
  AddProgram("flood", "#!/bin/sh\nexec /usr/bin/head -c 100000 /dev/zero\n");
  const char* const floodArgs[] = {"flood", nullptr};
  ASSERT_TRUE(child.Start(floodArgs, true));
  for (auto end = Clock::now() + std::chrono::seconds(20); child.Poll() && Clock::now() < end;)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(child.GetExitStatus(), 0) << "the program never blocks on a full pipe";
  EXPECT_EQ(child.GetOutput().size(), CChildProcess::kMaxOutput);
  EXPECT_FALSE(child.OutputFits());
}

// A program that runs on is ended with whatever it started: nothing of it
// is left running, and no zombie of this process either.
TEST_F(ShellTest, EndingAChildEndsItsWholeProcessGroup) {
  AddProgram("linger", "#!/bin/sh\n/bin/sleep 600 &\necho $! > \"$KIVO_TEST_ARGS\"\nwait\n");
  CChildProcess child;
  const char* const argv[] = {"linger", nullptr};
  ASSERT_TRUE(child.Start(argv, false));
  const pid_t grandchild = WaitForPid(Temp.Path("args"));
  ASSERT_GT(grandchild, 0);
  const pid_t pid = child.GetPid();
  EXPECT_TRUE(child.Poll()) << "still running";
  const auto start = Clock::now();
  child.End();
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
  EXPECT_FALSE(child.IsRunning());
  EXPECT_EQ(kill(pid, 0), -1);
  for (auto end = Clock::now() + std::chrono::seconds(5); kill(grandchild, 0) == 0 && Clock::now() < end;)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(kill(grandchild, 0), -1) << "what it started went with it";
  errno = 0;
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

// With a window system, a message box shows in zenity's window and the call
// returns at once; the box stays until it is closed or the last editor
// window closes (EndShellPrograms), which ends its process.
TEST_F(ShellTest, AMessageBoxNeverWaitsAndEndsWithTheEditors) {
  AddProgram("zenity", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$KIVO_TEST_ARGS.box\"\n"
                       "echo $$ > \"$KIVO_TEST_ARGS\"\nexec /bin/sleep 600\n");
  CScopedEnv display("DISPLAY", ":97");
  testing::internal::CaptureStderr();
  const auto start = Clock::now();
  ShowMessageBox("Error", "Document >/x/Manual.pdf< not found", kMessageBoxError);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: Document >/x/Manual.pdf< not found\n");
  const pid_t box = WaitForPid(Temp.Path("args"));
  ASSERT_GT(box, 0);
  EXPECT_EQ(ReadTextFile(Temp.Path("args.box")),
            "--error\n--no-markup\n--title=Error\n--text=Document >/x/Manual.pdf< not found\n");
  ServeShellPrograms();
  EXPECT_EQ(CountShellPrograms(), 1) << "the box still shows";
  EXPECT_EQ(kill(box, 0), 0);
  EndShellPrograms();
  EXPECT_EQ(CountShellPrograms(), 0);
  EXPECT_EQ(kill(box, 0), -1) << "its process is gone";
}
}  // namespace
