// kivo-factory, the generator of the factory bank and templates: a source
// with a fault is refused with the file and line of every fault, and writes
// nothing; a good source gives a bank and templates that the program store
// reads back with every value where the source put it.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "platform/global_data.h"
#include "platform/temp_folder.h"
#include "programs/program.h"

namespace {

// A path in single quotes for the shell. Appended piece by piece: GCC 12
// warns falsely (-Wrestrict) of "'" + path + "'" in the optimised test build.
std::string Quoted(const std::string& path) {
  std::string quoted(1, '\'');
  quoted.append(path);
  quoted.push_back('\'');
  return quoted;
}

class KivoFactory : public ::testing::Test {
 protected:
  int Run(const std::string& sources) {
    const std::string command = std::string("'") + KIVO_FACTORY_PATH + "' --out '" + Temp.Path("data") + "' " + sources +
                                " 2>'" + Temp.Path("stderr.txt") + "'";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  void Write(const std::string& name, const std::string& text) { std::ofstream(Temp.Path(name)) << text; }
  std::string Errors() {
    std::ifstream in(Temp.Path("stderr.txt"));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Templates of all seven types and `programs` programs.
  static std::string Source(int programs, const std::string& extra = "") {
    std::string text;
    for (const char* type : {"profiKIVO", "microKIVO", "specKIVO", "fmKIVO", "formanKIVO", "waveKIVO", "anaKIVO"}) {
      text += std::string("template ") + type + "\n  Amp Volume = 70\nend\n";
    }
    text += extra;
    for (int n = 0; n < programs; ++n) text += "program \"Sound " + std::to_string(n) + "\" anaKIVO\nend\n";
    return text;
  }
  CTempFolder Temp;
};

TEST_F(KivoFactory, RefusesEveryFaultWithItsFileAndLine) {
  Write("bad.kfs",
        "template profiKIVO\n"                  // 1
        "  Flt1 Cutof = 40      # misspelt\n"  // 2
        "  Flt1 Cutoff = 129\n"                // 3
        "  Flt1 Type = 36dB LP\n"              // 4
        "  Osc1 Semi = -1\n"                   // 5
        "  Mod1 Dest = Cutoff 3\n"             // 6
        "  Flt1 Reson 40\n"                    // 7
        "end\n"                                // 8
        "program \"A\" nanoKIVO\n"             // 9
        "end\n"                                // 10
        "program \"B\" anaKIVO from \"Nothing\"\n"  // 11
        "end\n");
  EXPECT_EQ(Run(Quoted(Temp.Path("bad.kfs"))), 1);
  const std::string errors = Errors();
  const std::string file = Temp.Path("bad.kfs");
  for (const char* expected :
       {":2: unknown parameter \"Flt1 Cutof\"", ":3: Flt1 Cutoff = 129 is outside its range (0 to 128)",
        ":4: Flt1 Type: no value is called \"36dB LP\"", ":5: Osc1 Semi = -1 is outside its range (0 to 96)",
        ":6: Mod1 Dest: no value is called \"Cutoff 3\"", ":7: expected: parameter name = value",
        ":9: unknown synthesis type \"nanoKIVO\"", ":11: no earlier program \"Nothing\""}) {
    EXPECT_NE(errors.find(file + expected), std::string::npos) << expected << "\n" << errors;
  }
  EXPECT_FALSE(std::filesystem::exists(Temp.Path("data")));
}

TEST_F(KivoFactory, RefusesABankThatIsNotFull) {
  Write("short.kfs", Source(127));
  EXPECT_EQ(Run(Quoted(Temp.Path("short.kfs"))), 1);
  EXPECT_NE(Errors().find("the bank needs 128 programs, the sources hold 127"), std::string::npos) << Errors();
  Write("twice.kfs", Source(128) + "program \"Sound 3\" fmKIVO\nend\n");
  EXPECT_EQ(Run(Quoted(Temp.Path("twice.kfs"))), 1);
  EXPECT_NE(Errors().find("twice.kfs:" + std::to_string(7 * 3 + 128 * 2 + 1) + ": program \"Sound 3\" already exists"),
            std::string::npos)
      << Errors();
}

TEST_F(KivoFactory, WritesTheBankAndTemplatesTheStoreReadsBack) {
  const std::string first =
      "program \"Round Bass\" anaKIVO   # a comment on the header\n"
      "  # the idea of the sound\n"
      "  Flt1 Cutoff = 40\n"
      "  Flt1 Type = 24dB HP\n"
      "  Mod2 Source = LFO 2*ModWheel\n"
      "  Mod2 Dest = Cutoff 1\n"
      "  Mod6 Dest = Pitch\n"
      "  Osc2 Semi = 36.5\n"
      "  Partials A = 127 64 32\n"
      "end\n"
      "program \"Brighter Bass\" anaKIVO from \"Round Bass\"\n"
      "  Flt1 Cutoff = 70\n"
      "end\n";
  Write("good.kfs", Source(126, first));
  ASSERT_EQ(Run(Quoted(Temp.Path("good.kfs"))), 0) << Errors();

  auto store = std::make_unique<CProgram>();
  ASSERT_TRUE(store->LoadBankFile(Temp.Path("data/Bank/KivoFactory.kdb").c_str(), "KivoFactory"));
  const ProgramBank* bank = store->GetBank(0);
  EXPECT_STREQ(bank->Programs[0].Name, "Round Bass");
  EXPECT_STREQ(bank->Programs[1].Name, "Brighter Bass");
  EXPECT_STREQ(bank->Programs[127].Name, "Sound 125");
  const ProgramRecord& round = bank->Programs[0].Record;
  const ProgramRecord& brighter = bank->Programs[1].Record;
  EXPECT_EQ(round[0], 6.0f);       // anaKIVO
  EXPECT_EQ(round[20], 70.0f);     // from the template
  EXPECT_EQ(round[16], 40.0f);     // Flt1 Cutoff
  EXPECT_EQ(round[229], 1.0f);     // "24dB HP"
  EXPECT_EQ(round[66], 17.0f);     // "LFO 2*ModWheel"
  EXPECT_EQ(round[86], 13.0f);     // "Cutoff 1": Filter 1 cutoff
  EXPECT_EQ(round[90], 0.0f);      // "Pitch": the voice's pitch, not Osc1's
  EXPECT_EQ(round[161], 36.5f);    // a float parameter keeps its fraction
  EXPECT_EQ(round[1840], 127.0f);  // a curve, value by value
  EXPECT_EQ(round[1841], 64.0f);
  EXPECT_EQ(round[1842], 32.0f);
  EXPECT_EQ(brighter[16], 70.0f);
  EXPECT_EQ(brighter[229], 1.0f);  // the rest from "Round Bass"

  const std::string saved = gGlobalData.InstallPath;
  std::snprintf(gGlobalData.InstallPath, sizeof(gGlobalData.InstallPath), "%s/", Temp.Path("data").c_str());
  EXPECT_TRUE(store->LoadTemplate(3, "DEFfmKIVO.fxp"));
  EXPECT_EQ((*store->GetTemplate(3))[0], 3.0f);
  EXPECT_EQ((*store->GetTemplate(3))[20], 70.0f);
  std::snprintf(gGlobalData.InstallPath, sizeof(gGlobalData.InstallPath), "%s", saved.c_str());
}

}  // namespace
