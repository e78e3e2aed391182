/*
 * Checks the two dialog backends against one contract: Start answers at once or reports kOpen,
 * Poll is then called until an answer comes, and a cancel or failure leaves an empty path. The
 * scripted backend is checked through its queue and its recorded requests. The zenity backend runs
 * a small shell script named zenity, which the fixture steers through environment variables, so
 * the tests cover a real child process without a window.
 */
#include "platform/file_dialog_backend.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/shell.h"
#include "platform/temp_folder.h"

namespace {

using Clock = std::chrono::steady_clock;

// Shows a dialog and polls it, as the editor's idle does, until it answers
// (at most 20 s); true for a chosen file.
bool Await(IFileDialogBackend& dialog, const FileDialogRequest& request, char* path, size_t size) {
  // Start may already give the final answer, and then the loop does not run at all.
  EDialogState state = dialog.Start(request, path, size);
  for (auto end = Clock::now() + std::chrono::seconds(20); state == EDialogState::kOpen && Clock::now() < end;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    state = dialog.Poll(path, size);
  }
  // A dialog still open after the 20 seconds counts as not chosen, but it is not closed here.
  return state == EDialogState::kChosen;
}

// One filter can hold several patterns, parted by ";" with no blanks.
const FileDialogFilter kFilters[] = {{"Windows PCM (*.wav)", "*.wav"},
                                     {"Apple AIFF (*.aif; *.snd)", "*.aif;*.aiff;*.snd"}};

// The request holds plain pointers, here to literals and to kFilters, which last for the whole
// run. FilterCount has to match the length of kFilters.
FileDialogRequest SampleRequest(bool save) {
  FileDialogRequest r;
  r.Save = save;
  r.Title = "Open sample...";
  r.Filters = kFilters;
  r.FilterCount = 2;
  r.DefaultExtension = "wav";
  r.StartFolder = "/data/waves";
  return r;
}

// A stand-in "zenity" on a PATH of its own: records its arguments, one a
// line, and its process id, waits $KIVO_TEST_WAIT seconds (the person
// choosing), prints $KIVO_TEST_ANSWER and exits with $KIVO_TEST_EXIT.
class ZenityTest : public ::testing::Test {
 protected:
  ZenityTest()
      : Path("PATH", Temp.Path("bin")),
        ArgsFile("KIVO_TEST_ARGS", Temp.Path("args")),
        Answer("KIVO_TEST_ANSWER", "/home/me/take one.wav"),
        Exit("KIVO_TEST_EXIT", "0"),
        Wait("KIVO_TEST_WAIT", "0"),
        PidFile("KIVO_TEST_PID", Temp.Path("pid")) {
    // PATH holds this one folder, so the script can use shell built-ins by name but has to call
    // sleep as /bin/sleep.
    std::filesystem::create_directory(Temp.Path("bin"));
    // The process id and the arguments are written before the sleep, so a test can read them while
    // the dialog is still open.
    WriteTextFile(Temp.Path("bin/zenity"),
                  "#!/bin/sh\n"
                  "echo $$ > \"$KIVO_TEST_PID\"\n"
                  "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$KIVO_TEST_ARGS\"\n"
                  "/bin/sleep $KIVO_TEST_WAIT\n"
                  "printf '%s\\n' \"$KIVO_TEST_ANSWER\"\n"
                  "exit $KIVO_TEST_EXIT\n");
    // Without the execute permission the script could not be started as a program.
    chmod(Temp.Path("bin/zenity").c_str(), 0755);
  }

  // Temp has to stay the first member: the variables below are built from its paths, and members
  // are built in this order and destroyed in reverse.
  CTempFolder Temp;
  CScopedEnv Path, ArgsFile, Answer, Exit, Wait, PidFile;
};

TEST(ScriptedFileDialog, AnswersInOrderAndCancels) {
  CScriptedFileDialog dialog;
  dialog.Push("/tmp/a.kdb");
  dialog.Push(CScriptedFileDialog::kCancel);
  dialog.Push("/tmp/b.kdb");
  char path[512] = "untouched";
  EXPECT_EQ(dialog.Start(SampleRequest(false), path, sizeof(path)), EDialogState::kChosen);
  EXPECT_STREQ(path, "/tmp/a.kdb");
  // The buffer still holds "/tmp/a.kdb" here, so the cancel has to empty it or the caller would
  // read the previous choice.
  EXPECT_EQ(dialog.Start(SampleRequest(false), path, sizeof(path)), EDialogState::kCancelled);
  EXPECT_STREQ(path, "");
  EXPECT_EQ(dialog.Start(SampleRequest(true), path, sizeof(path)), EDialogState::kChosen);
  EXPECT_STREQ(path, "/tmp/b.kdb");
  EXPECT_EQ(dialog.Start(SampleRequest(false), path, sizeof(path)), EDialogState::kCancelled)
      << "an empty queue cancels";
  // The request that found the queue empty is recorded too, which makes four.
  ASSERT_EQ(dialog.Requests().size(), 4u);
  EXPECT_EQ(dialog.Requests()[0].Title, "Open sample...");
  EXPECT_EQ(dialog.Requests()[0].StartFolder, "/data/waves");
  EXPECT_EQ(dialog.Requests()[0].Patterns, (std::vector<std::string>{"*.wav", "*.aif;*.aiff;*.snd"}));
  EXPECT_TRUE(dialog.Requests()[2].Save);
}

TEST(ScriptedFileDialog, APathThatDoesNotFitIsAFailureNotACutPath) {
  CScriptedFileDialog dialog;
  dialog.Push("/" + std::string(510, 'x'));  // 511 characters: fits 512
  dialog.Push("/" + std::string(511, 'x'));  // 512 characters: does not
  char path[512];
  EXPECT_EQ(dialog.Start(SampleRequest(false), path, sizeof(path)), EDialogState::kChosen);
  // 511 characters and the terminator fill the 512 places exactly.
  EXPECT_EQ(std::string(path).size(), 511u);
  EXPECT_EQ(dialog.Start(SampleRequest(false), path, sizeof(path)), EDialogState::kCancelled);
  EXPECT_STREQ(path, "");
}

TEST_F(ZenityTest, RunsZenityWithTheDialogsArgumentsAndReadsThePath) {
  CZenityFileDialog dialog;
  char path[512];
  ASSERT_TRUE(Await(dialog, SampleRequest(true), path, sizeof(path)));
  EXPECT_STREQ(path, "/home/me/take one.wav") << "the newline goes, the space stays";
  // The start folder gains a slash, "/data/waves/", so that it names a folder and not a file to
  // preselect. The ";" between patterns becomes a blank, as zenity wants it, and the default
  // extension is not passed on.
  EXPECT_EQ(ReadTextFile(Temp.Path("args")),
            "--file-selection\n"
            "--title=Open sample...\n"
            "--save\n"
            "--confirm-overwrite\n"
            "--filename=/data/waves/\n"
            "--file-filter=Windows PCM (*.wav) | *.wav\n"
            "--file-filter=Apple AIFF (*.aif; *.snd) | *.aif *.aiff *.snd\n");
}

TEST_F(ZenityTest, ATitleIsNeverRunAsACommand) {
  FileDialogRequest request = SampleRequest(false);
  request.Title = "x; touch pwned; $(touch pwned2)";
  CZenityFileDialog dialog;
  char path[512];
  ASSERT_TRUE(Await(dialog, request, path, sizeof(path)));
  EXPECT_FALSE(std::filesystem::exists("pwned"));
  EXPECT_FALSE(std::filesystem::exists("pwned2"));
  // The title arrives as one argument with "$(" still in it, so no shell has expanded it on the
  // way.
  EXPECT_NE(ReadTextFile(Temp.Path("args")).find("--title=x; touch pwned; $(touch pwned2)\n"), std::string::npos);
}

TEST_F(ZenityTest, CancelErrorAndOverlongAnswersChooseNothing) {
  CZenityFileDialog dialog;
  char path[512];
  {
    // The script still prints its path here, so the exit status decides, not the text. The
    // variable gets its old value back at the end of the block, which keeps the cases apart.
    CScopedEnv cancel("KIVO_TEST_EXIT", "1");
    EXPECT_FALSE(Await(dialog, SampleRequest(false), path, sizeof(path)));
    EXPECT_STREQ(path, "");
  }
  {
    // The answer has 601 characters for a buffer of 512, so it is refused as a whole rather than
    // cut.
    CScopedEnv longAnswer("KIVO_TEST_ANSWER", "/" + std::string(600, 'y'));
    EXPECT_FALSE(Await(dialog, SampleRequest(false), path, sizeof(path)));
    EXPECT_STREQ(path, "");
  }
  {
    // No folder of this name was made, so no zenity is found and Start itself reports the cancel
    // without ever being open.
    CScopedEnv noZenity("PATH", Temp.Path("nothing"));
    EXPECT_EQ(dialog.Start(SampleRequest(false), path, sizeof(path)), EDialogState::kCancelled);
  }
}

// The dialog shows while the caller goes on: Start and every Poll return at
// once while the person has not answered, and the answer comes through a
// later Poll.
TEST_F(ZenityTest, AnOpenDialogNeverHoldsTheCaller) {
  CScopedEnv wait("KIVO_TEST_WAIT", "1");
  CZenityFileDialog dialog;
  char path[512];
  const auto start = Clock::now();
  ASSERT_EQ(dialog.Start(SampleRequest(false), path, sizeof(path)), EDialogState::kOpen);
  int polls = 0;
  EDialogState state = EDialogState::kOpen;
  for (auto end = start + std::chrono::seconds(20); state == EDialogState::kOpen && Clock::now() < end; ++polls) {
    const auto before = Clock::now();
    state = dialog.Poll(path, sizeof(path));
    // 200 ms is far below the script's one second, so a Poll that waited for the script would be
    // noticed.
    EXPECT_LT(Clock::now() - before, std::chrono::milliseconds(200)) << "a poll never waits for the person";
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(state, EDialogState::kChosen);
  EXPECT_STREQ(path, "/home/me/take one.wav");
  // Polling every 10 ms for a second gives up to about 100 polls; asking for more than 20 leaves
  // room for a slow machine.
  EXPECT_GT(polls, 20) << "the caller went on while the dialog showed";
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(900));
}

// Closing an open dialog ends its process: nothing of it is left running
// and no answer comes.
TEST_F(ZenityTest, ClosingAnOpenDialogEndsItsProcess) {
  // Ten minutes is far longer than the test, so the process cannot end by itself and pass for a
  // closed one.
  CScopedEnv wait("KIVO_TEST_WAIT", "600");
  CZenityFileDialog dialog;
  char path[512];
  ASSERT_EQ(dialog.Start(SampleRequest(false), path, sizeof(path)), EDialogState::kOpen);
  pid_t pid = 0;
  // The script needs a moment to write its id. atoi gives 0 for an empty text, so the loop reads
  // again until a number is there.
  for (auto end = Clock::now() + std::chrono::seconds(20); pid == 0 && Clock::now() < end;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    pid = static_cast<pid_t>(std::atoi(ReadTextFile(Temp.Path("pid")).c_str()));
  }
  ASSERT_GT(pid, 0);
  EXPECT_EQ(dialog.Poll(path, sizeof(path)), EDialogState::kOpen);
  const auto start = Clock::now();
  dialog.Close();
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
  // Signal 0 sends nothing and just checks that the process exists. An ended child that nobody has
  // waited for still exists, so -1 shows that Close collected it too.
  EXPECT_EQ(kill(pid, 0), -1) << "the dialog's process is gone, collected";
  EXPECT_EQ(dialog.Poll(path, sizeof(path)), EDialogState::kCancelled);
  EXPECT_STREQ(path, "");
}

}  // namespace
