/*
 * Turns the text of program and template blocks into complete parameter records. ReadText walks
 * the lines: a header line goes to ParseHeader, which starts the record from defaults, a template
 * or an earlier program, and the lines up to "end" go to ParseAssignment, which finds the
 * parameter's id by name and checks the value against its limits before storing it. Finished
 * blocks join the reader's lists, where later blocks look them up, so the order of blocks and
 * files matters. A fault is added to the error list and reading goes on, so that one run reports
 * as many as it can; a block with a fault is not kept.
 */
#include "sound_source_reader.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

#include "params/menus/menu_resource.h"
#include "params/menus/menu_table.h"
#include "params/pi_base.h"

namespace {

// The position is the type's number as stored in Record[0], so a change of order changes what the
// records mean.
const char* const kSynthTypeNames[kSynthTypes] = {"profiKIVO", "microKIVO", "specKIVO", "fmKIVO",
                                                  "formanKIVO", "waveKIVO", "anaKIVO"};

std::vector<SoundParameterName> BuildNames() {
  std::vector<SoundParameterName> names = {
      // Oscillators.
      {"Osc1 Wave", 155}, {"Osc1 Semi", 153}, {"Osc1 Tune", 154}, {"Osc1 WM", 1}, {"Osc1 FM Idx", 2},
      {"Osc1 Track", 151}, {"Osc1 Ratio", 152}, {"Osc1 Pulse", 156}, {"Osc1 Phase", 260},
      {"Osc1 Six", 356}, {"Six Spread", 357},
      {"Osc2 Wave", 163}, {"Osc2 Semi", 161}, {"Osc2 Tune", 162}, {"Osc2 WM", 3}, {"Osc2 FM Idx", 4},
      {"Osc2 Track", 159}, {"Osc2 FM", 160}, {"Osc2 Pulse", 164}, {"Osc2 Sync", 166}, {"Osc2 FM In", 238},
      {"Osc3 Wave", 172}, {"Osc3 Semi", 170}, {"Osc3 Tune", 171}, {"Osc3 WM", 5}, {"Osc3 FM Idx", 6},
      {"Osc3 Track", 168}, {"Osc3 FM", 169}, {"Osc3 Sync", 175}, {"Osc3 FM In", 239},
      {"Crackle", 179},
      // Spectrum oscillator.
      {"SOsc Spec1", 63}, {"SOsc Spec2", 58}, {"SOsc Morph", 61}, {"SOsc Detune", 64}, {"SOsc Semi", 324},
      {"SOsc Track", 323}, {"SOsc Fix", 326}, {"SOsc Partial", 328}, {"SOsc Raster", 329},
      {"SOsc Wave A", 330}, {"SOsc Wave B", 342}, {"SOsc Mode", 331}, {"SOsc Phase", 332},
      {"SOsc ModAll", 343},
      // Ring modulator, mixer, VCA.
      {"Ring In A", 240}, {"Ring In B", 241},
      {"Mix Inp1", 7}, {"Mix Inp2", 8}, {"Mix Inp3", 9}, {"Mix Inp4", 10}, {"Mix Inp5", 11},
      {"Mix Src1", 242}, {"Mix Src2", 243}, {"Mix Src3", 244}, {"Mix Src4", 245}, {"Mix Src5", 246},
      {"HiDamp", 358}, {"VCA In", 247}, {"VCA Mod", 249},
      // Waveguide and shaper.
      {"WG Level", 12}, {"WG Cutoff", 13}, {"WG Feedback", 14}, {"WG Detune", 59}, {"WG Semi", 180},
      {"WG Tune", 181}, {"WG Track", 177}, {"WG In A", 253}, {"WG In B", 254},
      {"Shaper Level", 15}, {"Shaper Curve", 182}, {"Shaper In", 248},
      // Filters.
      {"Flt1 Type", 229}, {"Flt1 Cutoff", 16}, {"Flt1 Reson", 17}, {"Flt1 Drive", 18}, {"Flt1 Shift", 19},
      {"Flt1 Track", 230}, {"Flt1 In", 250}, {"Flt1 In2", 251}, {"Flt1 Add2", 252},
      {"Flt2 Type", 233}, {"Flt2 Cutoff", 32}, {"Flt2 Reson", 33}, {"Flt2 Drive", 34}, {"Flt2 Shift", 35},
      {"Flt2 Track", 234}, {"Flt2 In", 257}, {"Flt2 In2", 258}, {"Flt2 Add2", 259},
      // Formant filter.
      {"FF Type", 327}, {"FF In", 256}, {"FF Depth", 31},
      {"FF Frequ1", 22}, {"FF Reson1", 23}, {"FF Level1", 24},
      {"FF Frequ2", 25}, {"FF Reson2", 26}, {"FF Level2", 27},
      {"FF Frequ3", 28}, {"FF Reson3", 29}, {"FF Level3", 30},
      // Terrain filter.
      {"Terrain In", 237}, {"TCutoff", 361}, {"TReson", 362}, {"TMorph", 363}, {"TFlt1", 364}, {"TFlt2", 365},
      // Amplifier and outputs.
      {"Amp Volume", 20}, {"Amp Pan", 21}, {"Amp Overdrive", 62}, {"Amp X-fade", 60}, {"Amp In A", 255},
      {"Amp In B", 339}, {"Aux Left", 384}, {"Aux Right", 385}, {"Amp Reduce", 271}, {"Amp Sample", 272},
      // Pitch and playing.
      {"Frq Coarse", 148}, {"Frq Fine", 149}, {"Bend Range", 146}, {"KB Glide", 145}, {"Glide Legato", 267},
      {"Glide Type", 268}, {"Priority", 269}, {"Unison", 340}, {"Unison Spread", 341}, {"Voices", 344},
      {"Category", 386},
      // Envelopes.
      {"EG Times", 338},
      // LFOs.
      {"LFO1 Level", 214}, {"LFO2 Level", 218},
      // Modulation effect, delay, distortion.
      {"ModFx On", 317}, {"ModFx Type", 278}, {"ModFx Rate", 279}, {"ModFx Spread", 280}, {"ModFx Delay", 281},
      {"ModFx Depth", 282}, {"ModFx Feedb", 283}, {"ModFx Level", 284}, {"ModFx Dual", 393},
      {"DlyFx On", 316}, {"DlyFx Type", 285}, {"DlyFx Delay1", 286}, {"DlyFx Delay2", 287},
      {"DlyFx Feedb", 288}, {"DlyFx Level", 289}, {"DlyFx Cutoff", 290}, {"DlyFx Sync", 291},
      {"OvdFx On", 315}, {"OvdFx Type", 292}, {"OvdFx Cutoff", 293}, {"OvdFx Tone", 294}, {"OvdFx Level", 295},
      {"OvdFx Drive", 296},
      // Arpeggiator.
      {"Arp Type", 334}, {"Arp Range", 335}, {"Arp Clock", 336}, {"Arp Mode", 337},
      // 8D pads.
      {"8D Speed", 298}, {"8D X1", 299}, {"8D Y1", 300}, {"8D X2", 301}, {"8D Y2", 302}, {"8D X3", 303},
      {"8D Y3", 304}, {"8D X4", 305}, {"8D Y4", 306},
  };
  // The four envelopes and LFOs, the 20 modulation slots.
  static std::vector<std::string> owned;
  // The name table keeps c_str() pointers into these strings, and a short string holds its text
  // inside itself, so the vector must not reallocate. The loops below add 107 names (40 for
  // envelopes and LFOs, 7 curves, 60 for the slots); raise the reserve before they exceed 256.
  owned.reserve(256);
  auto add = [&](std::string name, int id) {
    owned.push_back(std::move(name));
    names.push_back({owned.back().c_str(), id});
  };
  // The empty entry keeps the sixth id of each envelope unnamed while Trigger stays in seventh
  // place: "EG2 Trigger" is 185 + 7 + 6 = 198.
  const char* const stages[] = {"Delay", "Attack", "Decay", "Sustain", "Release", "", "Trigger"};
  for (int k = 0; k < 4; ++k) {
    for (int s = 0; s < 7; ++s) {
      if (stages[s][0]) add("EG" + std::to_string(k + 1) + " " + stages[s], 185 + 7 * k + s);
    }
    add("EG" + std::to_string(k + 1) + " Punch", 318 + k);
    add("LFO" + std::to_string(k + 1) + " Wave", 213 + 4 * k);
    add("LFO" + std::to_string(k + 1) + " Rate", 215 + 4 * k);
    add("LFO" + std::to_string(k + 1) + " Sync", 216 + 4 * k);
  }
  // Curves set as a list of values from their first id on.
  add("Filter A", 768);
  add("Filter B", 896);
  // The starts from here to "Partials B" lie 80 ids apart, so a list of up to 80 values stays
  // within its own curve. LimitsOf gives this region its own maximum by id, so moving these starts
  // means changing the range there too.
  add("Custom Wave 1", 1600);
  add("Custom Wave 2", 1680);
  add("Custom Wave 3", 1760);
  add("Partials A", 1840);
  add("Partials B", 1920);
  // Sources, destinations and amounts lie in three separate runs of 20 ids, not slot by slot:
  // "Mod3" has its source at 67, its destination at 87 and its amount at 38.
  for (int k = 0; k < 20; ++k) {
    const std::string slot = "Mod" + std::to_string(k + 1);
    add(slot + " Source", 65 + k);
    add(slot + " Dest", 85 + k);
    add(slot + " Amount", 36 + k);
  }
  return names;
}

// Text of blanks alone gives an empty string. The casts are needed because isspace is undefined
// for negative char values.
std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The line without its comment ('#' outside quotes).
std::string StripComment(const std::string& line) {
  // The quote state starts afresh on each line and there is no escape for a quote. In program
  // "Lead #2" anaKIVO # bright, the first # stays and the second one cuts the line.
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '"') quoted = !quoted;
    if (line[i] == '#' && !quoted) return line.substr(0, i);
  }
  return line;
}

// Spectrum 1, Spectrum 2 and the switch that joins them.
constexpr int kSpec1 = 63;
constexpr int kSpec2 = 58;
constexpr int kModAll = 343;

// Ranges and value lists of the parameters, read once from a registry.
struct ParameterLimits {
  float Maximum;
  // Id of the menu whose items name the values; zero or less means that the parameter takes
  // numbers only.
  int ValueList;
};

// The registry is built on the first call, read out and released; later calls only index the
// table. The id is not checked here, so callers must keep it from 0 to kProgramParameters - 1.
const ParameterLimits& LimitsOf(int id) {
  static std::vector<ParameterLimits> limits = [] {
    auto registry = std::make_unique<CPIBase>();
    std::vector<ParameterLimits> all(kProgramParameters);
    for (int id = 0; id < kProgramParameters; ++id) {
      const ParameterInfo* info = registry->GetParameterInfo(id);
      // A positive Maximum can only narrow the Range: 12 with a range of 10 gives 10, and 0 with a
      // range of 127 gives 127.
      float maximum = info->Maximum > 0 ? std::min(info->Maximum, info->Range) : info->Range;
      // Custom waves, partial spectra and the user shaper curve are stored
      // as whole values 0-127 (their editors' scale) in the byte region.
      if (id >= 1600 && id < 2080) maximum = 127;
      all[id] = {maximum, info->ValueList};
    }
    return all;
  }();
  return limits[id];
}

// Every item (value, texts) of a value list and its submenus.
struct ListItem {
  // Points into the menu table, so the table must outlive the list.
  const MenuItemRecord* Record;
  int Depth;
};

// Scans the whole table for the entries of one menu and calls itself for each submenu, so the
// items come in table order with a submenu's items at the place of its entry. The depth limit lets
// levels 0 to 4 through and also ends the recursion if submenus refer to each other in a circle.
void CollectItems(const CMenuTable& menus, int menuId, int depth, std::vector<ListItem>& out) {
  if (depth > 4) return;
  for (int i = 1; i < kMenuTableSize; ++i) {
    const MenuItemRecord& r = menus[i];
    if (r.MenuId != menuId) continue;
    if (r.Kind == kMenuKindItem) out.push_back({&r, depth});
    if (r.Kind == kMenuKindSubmenu) CollectItems(menus, r.SubmenuId, depth + 1, out);
  }
}

// Two or more numbers separated by blanks.
bool IsNumberList(const std::string& value) {
  // Each word must be a number to its last character: "12 40 7" is a list, "Pitch 1" is not, and a
  // lone "12" is left to the single-value path. strtod also takes "inf" and "nan", which the
  // caller turns down.
  std::istringstream words(value);
  std::string word;
  int count = 0;
  while (words >> word) {
    char* stop = nullptr;
    std::strtod(word.c_str(), &stop);
    if (stop == word.c_str() || *stop != '\0') return false;
    ++count;
  }
  return count > 1;
}

}  // namespace

const std::vector<SoundParameterName>& ParameterNames() {
  static const std::vector<SoundParameterName> names = BuildNames();
  return names;
}

int SynthTypeOfName(const std::string& name) {
  for (int t = 0; t < kSynthTypes; ++t) {
    if (Lower(name) == Lower(kSynthTypeNames[t])) return t;
  }
  return -1;
}

const char* SynthTypeName(int type) { return type >= 0 && type < kSynthTypes ? kSynthTypeNames[type] : "?"; }

// The pointer leads into the Templates vector and may dangle once another template is added, so
// copy what is needed before reading on.
const SoundProgram* CSoundSourceReader::Template(int type) const {
  for (const SoundProgram& t : Templates) {
    if (t.SynthType == type) return &t;
  }
  return nullptr;
}

void CSoundSourceReader::Fail(const std::string& file, int line, const std::string& message) {
  ErrorList.push_back(file + ":" + std::to_string(line) + ": " + message);
}

bool CSoundSourceReader::ReadFile(const std::string& path) {
  std::ifstream in(path);
  if (!in) {
    Fail(path, 0, "cannot be read");
    return false;
  }
  std::stringstream text;
  text << in.rdbuf();
  return ReadText(text.str(), path);
}

// Sets up the record of a new block. Returning false does not close the block: ReadText still
// checks its lines for faults and drops it at "end".
bool CSoundSourceReader::ParseHeader(const std::string& file, int line, const std::string& text,
                                     SoundProgram& out) {
  std::istringstream words(text);
  std::string kind;
  words >> kind;
  out.File = file;
  out.Line = line;
  // Defaults come first, so a program with neither a template nor a "from" still has a value for
  // every parameter its block leaves out.
  CProgram::SetProgramDefaults(&out.Record);
  if (kind == "template") {
    std::string type;
    words >> type;
    out.IsTemplate = true;
    out.SynthType = SynthTypeOfName(type);
    if (out.SynthType < 0) {
      Fail(file, line, "unknown synthesis type \"" + type + "\"");
      return false;
    }
    out.Name = std::string(SynthTypeName(out.SynthType));
    if (Template(out.SynthType) != nullptr) {
      Fail(file, line, "a second template of " + out.Name);
      return false;
    }
    out.Record[0] = static_cast<float>(out.SynthType);
    return true;
  }
  // program "Name" type [from "Other"]
  const size_t open = text.find('"');
  const size_t close = open == std::string::npos ? open : text.find('"', open + 1);
  if (open == std::string::npos || close == std::string::npos) {
    Fail(file, line, "a program needs a name in double quotes");
    return false;
  }
  out.Name = text.substr(open + 1, close - open - 1);
  // The size includes the closing zero, and the length is counted in bytes, so a letter of several
  // bytes counts more than once.
  if (out.Name.empty() || out.Name.size() >= kProgramNameSize) {
    Fail(file, line, "program names have 1 to 31 characters");
    return false;
  }
  // Names must be unique over all files read so far, regardless of case, so that a later "from"
  // can mean only one program.
  for (const SoundProgram& p : ProgramList) {
    if (Lower(p.Name) == Lower(out.Name)) {
      Fail(file, line, "program \"" + out.Name + "\" already exists (" + p.File + ":" + std::to_string(p.Line) + ")");
      return false;
    }
  }
  std::istringstream rest(text.substr(close + 1));
  std::string type, from;
  rest >> type >> from;
  out.SynthType = SynthTypeOfName(type);
  if (out.SynthType < 0) {
    Fail(file, line, "unknown synthesis type \"" + type + "\"");
    return false;
  }
  // Without "from" the base is the type's template, if one has been read by now; otherwise this is
  // null and the defaults stay.
  const SoundProgram* base = Template(out.SynthType);
  if (!from.empty()) {
    const size_t q1 = text.find('"', close + 1);
    const size_t q2 = q1 == std::string::npos ? q1 : text.find('"', q1 + 1);
    if (from != "from" || q2 == std::string::npos) {
      Fail(file, line, "expected: from \"Program name\"");
      return false;
    }
    const std::string baseName = text.substr(q1 + 1, q2 - q1 - 1);
    base = nullptr;
    for (const SoundProgram& p : ProgramList) {
      // Only finished programs are searched, so a template cannot be named here, nor can a program
      // whose block had a fault.
      if (Lower(p.Name) == Lower(baseName)) base = &p;
    }
    if (base == nullptr) {
      Fail(file, line, "no earlier program \"" + baseName + "\"");
      return false;
    }
  }
  if (base != nullptr) out.Record = base->Record;
  // The base may be of another type, since the copy takes its whole record. The type from this
  // header must therefore be written after the copy.
  out.Record[0] = static_cast<float>(out.SynthType);
  return true;
}

// Stores one "name = value" line. The value is tried as a list of numbers, then as a single
// number, then as the text of a menu item; a single value reaches the record only after all
// checks.
bool CSoundSourceReader::ParseAssignment(const std::string& file, int line, const std::string& text,
                                         SoundProgram& out) {
  const size_t eq = text.find('=');
  if (eq == std::string::npos) {
    Fail(file, line, "expected: parameter name = value");
    return false;
  }
  const std::string name = Trim(text.substr(0, eq));
  std::string value = Trim(text.substr(eq + 1));
  int id = -1;
  for (const SoundParameterName& n : ParameterNames()) {
    if (Lower(name) == Lower(n.Name)) id = n.Id;
  }
  if (id < 0) {
    Fail(file, line, "unknown parameter \"" + name + "\"");
    return false;
  }
  // A list of numbers: consecutive ids from the named one on.
  if (IsNumberList(value)) {
    std::istringstream numbers(value);
    std::string word;
    int at = id;
    while (numbers >> word) {
      char* stop = nullptr;
      const double v = std::strtod(word.c_str(), &stop);
      // The id is tested first because LimitsOf must not be asked past the last parameter.
      // "Partials A = 127 64 32" sets ids 1840, 1841 and 1842 and leaves the rest of the curve as
      // inherited.
      if (at >= kProgramParameters || stop == word.c_str() || *stop != '\0' || !std::isfinite(v) || v < 0 ||
          v > LimitsOf(at).Maximum) {
        Fail(file, line, name + ": value " + std::to_string(at - id + 1) + " (\"" + word + "\") is not a number in range");
        return false;
      }
      out.Record[at++] = static_cast<float>(v);
    }
    return true;
  }
  const ParameterLimits& limits = LimitsOf(id);
  // The length test keeps a lone quote from counting as both the opening and the closing one. A
  // number in quotes is still read as a number.
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
  char* end = nullptr;
  const double number = std::strtod(value.c_str(), &end);
  float stored = 0;
  // strtod stops at once on an empty value, which would then pass as 0, hence the first test.
  // Something like "12 dB" stops before its end and is looked up as text instead.
  if (!value.empty() && end != nullptr && *end == '\0') {
    // The finite test is needed because "nan" passes both comparisons. The limit itself is
    // allowed: with a maximum of 127, 127 is stored and 127.5 refused.
    if (!std::isfinite(number) || number < 0 || number > limits.Maximum) {
      char range[64];
      std::snprintf(range, sizeof(range), "0 to %g", static_cast<double>(limits.Maximum));
      Fail(file, line, name + " = " + value + " is outside its range (" + range + ")");
      return false;
    }
    stored = static_cast<float>(number);
  } else {
    if (limits.ValueList <= 0) {
      Fail(file, line, name + " takes a number, not \"" + value + "\"");
      return false;
    }
    std::vector<ListItem> items;
    static const CMenuTable menus;  // the value lists as every instance starts with them
    CollectItems(menus, limits.ValueList, 0, items);
    // The item of that text nearest the top of the list ("Pitch" is the
    // whole voice's pitch; "Pitch 1", Osc1's, names the one in a submenu).
    int found = -1;
    // Deeper than any level CollectItems reaches, so the first match is always taken.
    int foundDepth = 99;
    bool ambiguous = false;
    for (const ListItem& item : items) {
      const MenuItemRecord* r = item.Record;
      if (Lower(value) != Lower(r->Text) && Lower(value) != Lower(r->ShortText)) continue;
      if (item.Depth > foundDepth) continue;
      // Two matches at one depth clash only if their values differ. A match nearer the top clears
      // the doubt: values 3 and 4 at depth 1 are ambiguous, but a later 9 at depth 0 replaces them
      // and is taken.
      ambiguous = item.Depth == foundDepth && found != r->CommandValue;
      found = r->CommandValue;
      foundDepth = item.Depth;
    }
    // A listed item whose value exceeds the parameter's maximum is refused in the same way as an
    // unknown text.
    if (found < 0 || ambiguous || found > limits.Maximum) {
      Fail(file, line, name + (ambiguous ? ": more than one value is called \"" : ": no value is called \"") + value +
                           "\"");
      return false;
    }
    stored = static_cast<float>(found);
  }
  out.Record[id] = stored;
  // With ModAll on, Spectrum 1 and 2 move together, as they do in the
  // editor: a program that sets one of them plays it on both.
  if ((id == kSpec1 || id == kSpec2) && out.Record[kModAll] != 0.0f) out.Record[id == kSpec1 ? kSpec2 : kSpec1] = stored;
  // The order of lines counts: Spectrum 1 = 10, Spectrum 2 = 20, then ModAll on gives 10 for both,
  // while ModAll on first and Spectrum 2 = 20 last gives 20 for both.
  if (id == kModAll && stored != 0.0f) out.Record[kSpec2] = out.Record[kSpec1];
  return true;
}

bool CSoundSourceReader::ReadText(const std::string& text, const std::string& fileName) {
  // The error list grows over all files, so the result compares its size with this one and speaks
  // for this text alone.
  const size_t errorsBefore = ErrorList.size();
  std::istringstream in(text);
  std::string raw;
  int line = 0;
  bool inBlock = false;
  bool blockOk = true;
  SoundProgram current;
  int blockLine = 0;
  while (std::getline(in, raw)) {
    ++line;
    const std::string body = Trim(StripComment(raw));
    if (body.empty()) continue;
    if (!inBlock) {
      // A misspelt keyword opens no block, so the lines after it, including its "end", are each
      // reported here until the next header.
      const std::string first = body.substr(0, body.find_first_of(" \t"));
      if (first != "program" && first != "template") {
        Fail(fileName, line, "expected a program or template block");
        continue;
      }
      current = SoundProgram();
      blockOk = ParseHeader(fileName, line, body, current);
      // The block opens even after a bad header; otherwise each of its lines would be reported as
      // standing outside a block.
      inBlock = true;
      blockLine = line;
      continue;
    }
    if (body == "end") {
      inBlock = false;
      // Dropping the block keeps half-set records out of the lists. A later "from" that names it
      // then fails as well.
      if (!blockOk) continue;
      if (current.IsTemplate) {
        Templates.push_back(current);
      } else {
        ProgramList.push_back(current);
      }
      continue;
    }
    // One bad line spoils the block for good, as only the next header sets the flag again. A new
    // header before "end" is also read as an assignment and fails for want of an equals sign.
    if (!ParseAssignment(fileName, line, body, current)) blockOk = false;
  }
  // Reported at the header's line, since the end of the text would not show which block was left
  // open. The open block is not stored.
  if (inBlock) Fail(fileName, blockLine, "block without \"end\"");
  return ErrorList.size() == errorsBefore;
}
