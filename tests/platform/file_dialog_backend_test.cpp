#include "platform/file_dialog_backend.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "platform/shell.h"
#include "platform/temp_folder.h"

namespace {

const FileDialogFilter kFilters[] = {{"Windows PCM (*.wav)", "*.wav"},
                                     {"Apple AIFF (*.aif; *.snd)", "*.aif;*.aiff;*.snd"}};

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
// line, prints $KIVO_TEST_ANSWER and exits with $KIVO_TEST_EXIT.
class ZenityTest : public ::testing::Test {
 protected:
  ZenityTest()
      : Path("PATH", Temp.Path("bin")),
        ArgsFile("KIVO_TEST_ARGS", Temp.Path("args")),
        Answer("KIVO_TEST_ANSWER", "/home/me/take one.wav"),
        Exit("KIVO_TEST_EXIT", "0") {
    std::filesystem::create_directory(Temp.Path("bin"));
    WriteTextFile(Temp.Path("bin/zenity"),
                  "#!/bin/sh\n"
                  "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$KIVO_TEST_ARGS\"\n"
                  "printf '%s\\n' \"$KIVO_TEST_ANSWER\"\n"
                  "exit $KIVO_TEST_EXIT\n");
    chmod(Temp.Path("bin/zenity").c_str(), 0755);
  }

  CTempFolder Temp;
  CScopedEnv Path, ArgsFile, Answer, Exit;
};

TEST(ScriptedFileDialog, AnswersInOrderAndCancels) {
  CScriptedFileDialog dialog;
  dialog.Push("/tmp/a.kdb");
  dialog.Push(CScriptedFileDialog::kCancel);
  dialog.Push("/tmp/b.kdb");
  char path[512] = "untouched";
  EXPECT_TRUE(dialog.Choose(SampleRequest(false), path, sizeof(path)));
  EXPECT_STREQ(path, "/tmp/a.kdb");
  EXPECT_FALSE(dialog.Choose(SampleRequest(false), path, sizeof(path)));
  EXPECT_STREQ(path, "");
  EXPECT_TRUE(dialog.Choose(SampleRequest(true), path, sizeof(path)));
  EXPECT_STREQ(path, "/tmp/b.kdb");
  EXPECT_FALSE(dialog.Choose(SampleRequest(false), path, sizeof(path))) << "an empty queue cancels";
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
  EXPECT_TRUE(dialog.Choose(SampleRequest(false), path, sizeof(path)));
  EXPECT_EQ(std::string(path).size(), 511u);
  EXPECT_FALSE(dialog.Choose(SampleRequest(false), path, sizeof(path)));
  EXPECT_STREQ(path, "");
}

TEST_F(ZenityTest, RunsZenityWithTheDialogsArgumentsAndReadsThePath) {
  CZenityFileDialog dialog;
  char path[512];
  ASSERT_TRUE(dialog.Choose(SampleRequest(true), path, sizeof(path)));
  EXPECT_STREQ(path, "/home/me/take one.wav") << "the newline goes, the space stays";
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
  ASSERT_TRUE(dialog.Choose(request, path, sizeof(path)));
  EXPECT_FALSE(std::filesystem::exists("pwned"));
  EXPECT_FALSE(std::filesystem::exists("pwned2"));
  EXPECT_NE(ReadTextFile(Temp.Path("args")).find("--title=x; touch pwned; $(touch pwned2)\n"), std::string::npos);
}

TEST_F(ZenityTest, CancelErrorAndOverlongAnswersChooseNothing) {
  CZenityFileDialog dialog;
  char path[512];
  {
    CScopedEnv cancel("KIVO_TEST_EXIT", "1");
    EXPECT_FALSE(dialog.Choose(SampleRequest(false), path, sizeof(path)));
    EXPECT_STREQ(path, "");
  }
  {
    CScopedEnv longAnswer("KIVO_TEST_ANSWER", "/" + std::string(600, 'y'));
    EXPECT_FALSE(dialog.Choose(SampleRequest(false), path, sizeof(path)));
    EXPECT_STREQ(path, "");
  }
  {
    CScopedEnv noZenity("PATH", Temp.Path("nothing"));
    EXPECT_FALSE(dialog.Choose(SampleRequest(false), path, sizeof(path)));
  }
}

TEST(ShellCapture, CollectsOutputAndStatus) {
  const char* const ok[] = {"printf", "%s", "hello", nullptr};
  char out[16];
  int status = -1;
  ASSERT_TRUE(ShellCapture(ok, out, sizeof(out), &status));
  EXPECT_STREQ(out, "hello");
  EXPECT_EQ(status, 0);
  const char* const exact[] = {"printf", "%s", "0123456789abcde", nullptr};  // 15 + NUL
  EXPECT_TRUE(ShellCapture(exact, out, sizeof(out), &status));
  EXPECT_STREQ(out, "0123456789abcde");
  const char* const tooLong[] = {"printf", "%s", "0123456789abcdef", nullptr};
  EXPECT_FALSE(ShellCapture(tooLong, out, sizeof(out), &status));
  EXPECT_STREQ(out, "");
  const char* const failing[] = {"false", nullptr};
  EXPECT_TRUE(ShellCapture(failing, out, sizeof(out), &status));
  EXPECT_EQ(status, 1);
  const char* const missing[] = {"kivo-no-such-program", nullptr};
  EXPECT_FALSE(ShellCapture(missing, out, sizeof(out), &status));
}

}  // namespace
