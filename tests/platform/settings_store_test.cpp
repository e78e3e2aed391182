/*
 * Checks CSettingsStore, which keeps named values in sections and exchanges them with an INI-style
 * text file. Some tests load handwritten text and query it; others set values, save them and load
 * the file into a second store, so that writing and parsing are checked against each other. The
 * remaining tests cover what must be refused, and that failed calls leave outputs and folders as
 * they were.
 */
#include "platform/settings_store.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "platform/temp_folder.h"

namespace {
TEST(SettingsStore, ReadsSectionsValuesAndQuotes) {
  CTempFolder temp;
  // The text starts with a UTF-8 byte order mark and mixes both kinds of line end. Blanks around a
  // plain name or value are dropped, while those inside quotes are kept.
  WriteTextFile(temp.Path("s.ini"),
                "\xEF\xBB\xBF; comment\r\n"
                "[First]\r\n"
                "Name = plain value \r\n"
                "Quoted=\"  spaced  \"\r\n"
                "Twice=1\r\n"
                "Twice=2\r\n"
                "not a value line\r\n"
                "[Second\\Key Path]\n"
                "name=second\n"
                "Number=0x7fffffff\n"
                "Negative=-5\n");
  CSettingsStore store;
  ASSERT_TRUE(store.Load(temp.Path("s.ini").c_str()));
  char text[64];
  int32_t number = 0;
  struct Case {
    const char *section, *name, *want;
  } cases[] = {
      {"First", "Name", "plain value"},       {"first", "NAME", "plain value"},  // no case
      {"First", "Quoted", "  spaced  "},      {"First", "Twice", "2"},           // the last one counts
      {"Second\\Key Path", "Name", "second"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(store.QueryString(c.section, c.name, text, sizeof(text))) << c.name;
    EXPECT_STREQ(text, c.want);
  }
  EXPECT_FALSE(store.QueryString("First", "not a value line", text, sizeof(text)));
  EXPECT_FALSE(store.QueryString("Second\\Key Path", "Quoted", text, sizeof(text)));  // other section
  ASSERT_TRUE(store.QueryDword("Second\\Key Path", "Number", &number));
  EXPECT_EQ(number, 0x7fffffff);
  ASSERT_TRUE(store.QueryDword("Second\\Key Path", "Negative", &number));
  EXPECT_EQ(number, -5);
  // The value exists but is not a number. The preset 42 shows that a failed query leaves the
  // caller's default in place.
  number = 42;
  EXPECT_FALSE(store.QueryDword("First", "Name", &number));
  EXPECT_EQ(number, 42);
}

TEST(SettingsStore, AValueThatDoesNotFitLeavesTheOutputUnchanged) {
  CSettingsStore store;
  ASSERT_TRUE(store.SetString("S", "Name", "12345678"));
  // Eight characters need nine bytes with the terminator. The value is refused as a whole, not cut
  // to seven characters.
  char out[8];
  std::strcpy(out, "keep");
  EXPECT_FALSE(store.QueryString("S", "Name", out, sizeof(out)));
  EXPECT_STREQ(out, "keep");
  char fits[9];
  EXPECT_TRUE(store.QueryString("S", "Name", fits, sizeof(fits)));
  EXPECT_STREQ(fits, "12345678");
}

TEST(SettingsStore, SaveKeepsOtherLinesAndRoundTripsValues) {
  CTempFolder temp;
  const std::string path = temp.Path("s.ini");
  WriteTextFile(path, "# keep this\n[A]\nOld=1\n\n[B]\nOther=x\n");
  CSettingsStore store;
  ASSERT_TRUE(store.Load(path.c_str()));
  // Each text would change if it were written or read carelessly: outer blanks are trimmed from
  // plain values, a leading quote looks like the start of a quoted value, and "=", ";" and "#"
  // have meanings of their own elsewhere in the file.
  struct Value {
    const char *name, *text;
  } tricky[] = {{"V0", " lead"},   {"V1", "trail "}, {"V2", "\"starts quoted"},
                {"V3", "a=b;c#d"}, {"V4", "\""},     {"V5", ""}};
  for (const Value& v : tricky) ASSERT_TRUE(store.SetString("A", v.name, v.text));
  ASSERT_TRUE(store.SetDword("A", "Old", -7));
  ASSERT_TRUE(store.SetDword("New Section", "N", 3));
  ASSERT_TRUE(store.Save(path.c_str()));

  const std::string text = ReadTextFile(path);
  // Searching backwards from position 0 can only match at the start, so this is a prefix test. The
  // comment line stays first, and Old is changed where it stood instead of being added again.
  EXPECT_EQ(text.rfind("# keep this\n[A]\nOld=-7\n", 0), 0u) << text;
  EXPECT_NE(text.find("[B]\nOther=x\n"), std::string::npos) << text;
  EXPECT_LT(text.find("V0="), text.find("[B]"));  // new values join their section

  CSettingsStore again;
  ASSERT_TRUE(again.Load(path.c_str()));
  char out[64];
  for (const Value& v : tricky) {
    ASSERT_TRUE(again.QueryString("A", v.name, out, sizeof(out)));
    EXPECT_STREQ(out, v.text);
  }
  int32_t number = 0;
  ASSERT_TRUE(again.QueryDword("New Section", "N", &number));
  EXPECT_EQ(number, 3);
}

// Whatever value a file gives, saving and loading again gives it back, round
// after round: a carriage return at the end of a value (a line ending in
// "\r\r\n") is not taken for the line end the next time.
TEST(SettingsStore, EveryValueReadSurvivesRoundTrips) {
  CTempFolder temp;
  const std::string path = temp.Path("s.ini");
  WriteTextFile(path,
                "[S]\n"
                "OneCr=one\r\r\n"
                "TwoCr=two\r\r\r\n"
                "Inner=mid\rdle\n"
                "QuotedCr=\"q\"\r\r\n"
                "Crlf=plain\r\n"
                "Last=end\r\r");
  const char* names[] = {"OneCr", "TwoCr", "Inner", "QuotedCr", "Crlf", "Last"};
  // One carriage return at most belongs to the line end: "two" followed by three and a line feed
  // keeps two. The same holds at the end of the file, where "end\r\r" gives "end\r". The quotes
  // around q stay, because the value does not end with the closing quote.
  const char* expected[] = {"one\r", "two\r\r", "mid\rdle", "\"q\"\r", "plain", "end\r"};
  CSettingsStore store;
  ASSERT_TRUE(store.Load(path.c_str()));
  char out[64];
  for (size_t i = 0; i < std::size(names); ++i) {
    ASSERT_TRUE(store.QueryString("S", names[i], out, sizeof(out))) << names[i];
    EXPECT_EQ(std::string(out), expected[i]) << names[i];
  }
  for (int round = 1; round <= 3; ++round) {
    ASSERT_TRUE(store.Save(path.c_str()));
    CSettingsStore again;
    ASSERT_TRUE(again.Load(path.c_str()));
    for (size_t i = 0; i < std::size(names); ++i) {
      ASSERT_TRUE(again.QueryString("S", names[i], out, sizeof(out))) << names[i];
      EXPECT_EQ(std::string(out), expected[i]) << names[i] << " after round " << round;
    }
    // The next round saves what this one loaded, so a loss of one character per round would add up
    // and be noticed.
    store = again;
  }
}

TEST(SettingsStore, RefusesTextsThatWouldNotReadBack) {
  CSettingsStore store;
  EXPECT_FALSE(store.SetString("S", "Name", "two\nlines"));
  EXPECT_FALSE(store.SetString("S", "Name", "carriage\rreturn"));
  // Written out, this would be the line "A=B=x", whose name could be read back as "A". A bracket
  // in a section name would similarly end its header early.
  EXPECT_FALSE(store.SetString("S", "A=B", "x"));
  EXPECT_FALSE(store.SetString("S]", "Name", "x"));
  EXPECT_FALSE(store.SetString("S", "", "x"));
  char out[16];
  EXPECT_FALSE(store.QueryString("S", "Name", out, sizeof(out)));
}

TEST(SettingsStore, MissingOversizedOrUnwritableFilesFail) {
  CTempFolder temp;
  CSettingsStore store;
  EXPECT_FALSE(store.Load(temp.Path("missing.ini").c_str()));
  // The file starts with a valid section and value, then exceeds the limit by those 11 bytes. The
  // later query shows that the beginning is not kept when the file is refused.
  WriteTextFile(temp.Path("big.ini"), "[S]\nName=x\n" + std::string(CSettingsStore::kMaxFileSize, ';'));
  EXPECT_FALSE(store.Load(temp.Path("big.ini").c_str()));
  char out[4];
  EXPECT_FALSE(store.QueryString("S", "Name", out, sizeof(out)));  // nothing kept from it

  ASSERT_TRUE(store.SetString("S", "Name", "x"));
  EXPECT_FALSE(store.Save(temp.Path("no/such/folder.ini").c_str()));
  // A folder already has the target's name, so saving must fail without leaving a temporary file
  // beside it.
  std::filesystem::create_directory(temp.Path("dir.ini"));
  EXPECT_FALSE(store.Save(temp.Path("dir.ini").c_str()));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp.Path()), std::filesystem::directory_iterator()),
            2);  // big.ini and dir.ini, no leftovers
}
}  // namespace
