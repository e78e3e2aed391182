// kivo-factory: builds the factory bank "Bank/KivoFactory.kdb" (128 programs)
// and the seven synthesis-type templates "DEF...KIVO.fxp" from the readable
// sound sources, with the program store's own bank and preset writers.
//
//   kivo-factory --out DATA_FOLDER source.kfs...
//
// Prints every fault of the sources as "file:line: message" and exits with
// status 1 without writing anything when there is one.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "programs/program.h"
#include "sound_source_reader.h"

namespace {

// The index is the synthesis type, the same number that Template() takes and that the reader
// stores in Record[0], so the order must match the reader's list of type names.
const char* const kTemplateFiles[kSynthTypes] = {"DEFprofiKIVO.fxp", "DEFmicroKIVO.fxp", "DEFspecKIVO.fxp",
                                                 "DEFfmKIVO.fxp",    "DEFformanKIVO.fxp", "DEFwaveKIVO.fxp",
                                                 "DEFanaKIVO.fxp"};

// Fills slot n of bank 0 in the store's memory and writes no file. The entry is zeroed first so
// that the bytes behind a short name are zero; snprintf cuts a name that is too long and still
// ends it with a zero.
void Place(CProgram& store, int n, const SoundProgram& source) {
  ProgramEntry& e = store.GetBank(0)->Programs[n];
  std::memset(&e, 0, sizeof(e));
  std::snprintf(e.Name, sizeof(e.Name), "%s", source.Name.c_str());
  e.Record = source.Record;
  e.Labels = *store.GetDefaultLabels();
}

int Usage() {
  std::fprintf(stderr, "usage: kivo-factory --out DATA_FOLDER source.kfs...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string out;
  std::vector<std::string> sources;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
      out = argv[++i];
    } else if (argv[i][0] == '-') {
      // A "--out" that is the last argument also lands here, since it has no folder after it.
      return Usage();
    } else {
      sources.push_back(argv[i]);
    }
  }
  if (out.empty() || sources.empty()) return Usage();

  // One reader takes all files in the order given. A block can build only on templates and
  // programs read before it, so the file with the templates belongs first.
  CSoundSourceReader reader;
  for (const std::string& s : sources) reader.ReadFile(s);
  std::vector<std::string> errors = reader.Errors();
  // Completeness is checked only when the reading went well: a faulty block is dropped and would
  // show up again as a missing template or a short count.
  if (errors.empty()) {
    for (int t = 0; t < kSynthTypes; ++t) {
      if (reader.Template(t) == nullptr) errors.push_back(sources.front() + ":0: no template of " + SynthTypeName(t));
    }
    if (reader.Programs().size() != kBankPrograms) {
      errors.push_back(sources.front() + ":0: the bank needs " + std::to_string(kBankPrograms) + " programs, the sources hold " +
                       std::to_string(reader.Programs().size()));
    }
  }
  if (!errors.empty()) {
    for (const std::string& e : errors) std::fprintf(stderr, "%s\n", e.c_str());
    return 1;
  }

  std::error_code failed;
  std::filesystem::create_directories(std::filesystem::path(out) / "Bank", failed);
  if (failed) {
    std::fprintf(stderr, "kivo-factory: cannot create %s/Bank\n", out.c_str());
    return 1;
  }
  auto store = std::make_unique<CProgram>();
  for (int t = 0; t < kSynthTypes; ++t) {
    // Slot 0 is a workbench here: each template is placed, selected on part 0 and saved before the
    // next one overwrites it. The bank loop below fills slot 0 again, so no template stays in the
    // bank.
    Place(*store, 0, *reader.Template(t));
    store->SetCurrentPart(0);
    store->SetPartProgram(0, 0);
    const std::string path = (std::filesystem::path(out) / kTemplateFiles[t]).string();
    if (!store->SavePresetFile(path.c_str())) {
      std::fprintf(stderr, "kivo-factory: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  for (int n = 0; n < kBankPrograms; ++n) Place(*store, n, reader.Programs()[static_cast<size_t>(n)]);
  const std::string bank = (std::filesystem::path(out) / "Bank" / "KivoFactory.kdb").string();
  if (!store->SaveBankFile(0, bank.c_str())) {
    std::fprintf(stderr, "kivo-factory: cannot write %s\n", bank.c_str());
    return 1;
  }
  return 0;
}
