// Envelope shapes: the factory table, the ".fep" body field by field, whole
// files of every length, and damaged bodies and files that must be refused
// without changing what was loaded.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "gui/widgets/envelope_shape.h"

namespace {

// Checks envelope shapes from three directions: the preset table, the file writer and the file
// reader. Presets fetched by command number serve both as subjects and as known valid inputs,
// which are saved, read back as raw bytes at fixed offsets, damaged and loaded again. Refusal
// tests preload the target with a different or known shape and compare it afterwards, so a partial
// write shows up as a difference. File tests work on temporary paths that carry the process ID,
// which keeps parallel runs apart, and they remove the file as their last step.
std::string TempPath(const char* name) {
  return (std::filesystem::temp_directory_path() / (std::string("kivo_env_") + std::to_string(::getpid()) + name))
      .string();
}

// A file that cannot be opened yields an empty vector, so callers that index the result must check
// its size first.
std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Truncation matters because tests rewrite one path with shorter contents; leftover bytes would
// hide a short file.
void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Assembles the value in little-endian order whatever the host's order. The top byte is widened to
// unsigned before the shift so that a set high bit does not overflow a signed int.
int32_t I32(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<int32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24);
}

float F32(const std::vector<uint8_t>& b, size_t at) {
  const int32_t bits = I32(b, at);
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

// Compares bit patterns rather than values, so 0.0 and -0.0 differ, and points beyond Count take
// part too.
bool SameShape(const EnvelopeShape& a, const EnvelopeShape& b) { return std::memcmp(&a, &b, sizeof(a)) == 0; }

TEST(EnvelopePresets, TheOfferedEntriesHaveTheirCountsLoopsAndValidPoints) {
  struct Row {
    int32_t Command, Count, Sync, LoopStart, LoopEnd;
    float LoopSlope;
  };
  // A loop start after the loop end is legal: command 0 has start 2 and end 1 and must still pass
  // the validity check below.
  const Row rows[] = {{0, 3, 0, 2, 1, 0},          {1, 4, 0, 2, 2, 0},        {2, 4, 0, 1, 2, 0},
                      {3, 5, 0, 3, 3, 0},          {4, 35, 1, 1, 33, -0.424657f}, {5, 9, 0, 1, 7, -0.589041f},
                      {51, 34, 1, 1, 32, 0},       {52, 34, 0, 1, 32, 0},     {53, 34, 1, 1, 32, 0},
                      {54, 11, 0, 1, 9, 0},        {55, 20, 1, 1, 18, -0.305556f}, {56, 34, 1, 1, 32, 0},
                      {57, 34, 1, 1, 32, 0},       {58, 11, 1, 1, 9, 0},      {59, 34, 1, 1, 32, 0},
                      {60, 34, 1, 1, 32, 0}};
  for (const Row& r : rows) {
    EnvelopeShape s;
    ASSERT_TRUE(GetEnvelopePreset(r.Command, &s)) << r.Command;
    EXPECT_EQ(s.Mode, 0) << r.Command;
    EXPECT_EQ(s.Count, r.Count) << r.Command;
    EXPECT_EQ(s.Sync, r.Sync) << r.Command;
    EXPECT_EQ(s.LoopStart, r.LoopStart) << r.Command;
    EXPECT_EQ(s.LoopEnd, r.LoopEnd) << r.Command;
    EXPECT_FLOAT_EQ(s.LoopSlope, r.LoopSlope) << r.Command;
    EXPECT_TRUE(IsValidEnvelopeShape(s)) << r.Command;
    EXPECT_EQ(s.Times[0], 0.0f) << r.Command;
    // Equal neighbouring times are allowed, since two points at one time make a vertical step.
    for (int i = 1; i < s.Count; ++i) EXPECT_GE(s.Times[i], s.Times[i - 1]) << r.Command << " point " << i;
  }
  // The rhythmic shapes: gates on the 16th grid over two bars, levels at 0
  // or 1 (and the accents' 0.6), ending in a release to 0.
  for (int command = 51; command <= 60; ++command) {
    EnvelopeShape s;
    ASSERT_TRUE(GetEnvelopePreset(command, &s));
    // The last point is the release and may lie off the grid, so the loop stops before it. In
    // these ten shapes LoopEnd is Count - 2, for example 32 of 34 points, and it sits at time 4.0,
    // which is step 64.
    for (int i = 0; i < s.Count - 1; ++i) {
      const float steps = s.Times[i] / 0.0625f;
      EXPECT_NEAR(steps, std::round(steps), 1e-4) << command << " point " << i;
    }
    EXPECT_NEAR(s.Times[s.LoopEnd], 4.0f, 1e-6) << command;
    EXPECT_EQ(s.Levels[s.LoopEnd], 1.0f) << command;
    EXPECT_EQ(s.Levels[s.Count - 1], 0.0f) << command;
  }
  // "16th" as listed: point 2j at 0.125 j with slope -0.506849 (-0.509452 at j = 9).
  EnvelopeShape s;
  ASSERT_TRUE(GetEnvelopePreset(4, &s));
  EXPECT_FLOAT_EQ(s.Slopes[18], -0.509452f);
  EXPECT_FLOAT_EQ(s.Times[20], 1.25f);
  EXPECT_FLOAT_EQ(s.Levels[21], 1.0f);
  EXPECT_FLOAT_EQ(s.Times[34], 2.125f);
}

TEST(EnvelopePresets, OnlyTheOfferedCommandsNameAShape) {
  for (int command : {-1, 6, 7, 50, 61, 101, 1000000}) {
    EnvelopeShape s;
    // 77 is more than the 64 points a shape can hold, so no valid preset could leave this value
    // behind by chance.
    s.Count = 77;
    EXPECT_FALSE(GetEnvelopePreset(command, &s)) << command;
    EXPECT_EQ(s.Count, 77);
  }
}

TEST(EnvelopeFile, SixteenthIsWrittenFieldByFieldAndReadsBackExactly) {
  EnvelopeShape s;
  ASSERT_TRUE(GetEnvelopePreset(4, &s));
  const std::string path = TempPath("16th.fep");
  ASSERT_TRUE(SaveEnvelopeFile(path.c_str(), s));
  const std::vector<uint8_t> b = ReadAll(path);
  // 924 is the 128-byte header plus a 796-byte body: a 4-byte marker, three arrays of 64 floats
  // (768 bytes) and six 4-byte settings.
  ASSERT_EQ(b.size(), 924u);
  EXPECT_EQ(0, std::memcmp(b.data(), "KIVO envelope preset", 20));
  EXPECT_EQ(I32(b, 124), 1);
  EXPECT_EQ(b[128], 1);
  EXPECT_EQ(b[129], 0);
  EXPECT_EQ(b[130], 0);
  EXPECT_EQ(b[131], 0);
  EXPECT_EQ(I32(b, 900), 0);
  EXPECT_EQ(I32(b, 904), 35);
  EXPECT_EQ(I32(b, 908), 1);
  EXPECT_EQ(I32(b, 912), 1);
  EXPECT_EQ(I32(b, 916), 33);
  EXPECT_FLOAT_EQ(F32(b, 920), -0.424657f);
  // The arrays start at 132, 388 and 644, 256 bytes apart, so T[20] lies at byte 212.
  EXPECT_FLOAT_EQ(F32(b, 132 + 4 * 20), 1.25f);  // T[20]
  EXPECT_FLOAT_EQ(F32(b, 388 + 4 * 21), 1.0f);   // L[21]
  EXPECT_FLOAT_EQ(F32(b, 644 + 4 * 18), -0.509452f);

  // Every point and setting changed, saved and loaded again.
  for (int i = 0; i < kEnvelopePoints; ++i) {
    // The values must stay valid or the load would refuse them: times rise from 0.001 to about
    // 23.31, levels stay below 1 and slopes, being sines, within -1 to 1.
    s.Times[i] = 0.37f * i + 0.001f;
    s.Levels[i] = std::fmod(0.137f * i, 1.0f);
    s.Slopes[i] = std::sin(0.7f * i);
  }
  s.Mode = 1;
  s.Count = 64;
  s.Sync = 0;
  s.LoopStart = 5;
  // 63 is the highest index that a count of 64 permits, so this also covers the upper limit of the
  // loop.
  s.LoopEnd = 63;
  s.LoopSlope = 0.123456f;
  ASSERT_TRUE(SaveEnvelopeFile(path.c_str(), s));
  EnvelopeShape back;
  ASSERT_TRUE(LoadEnvelopeFile(path.c_str(), &back));
  EXPECT_TRUE(SameShape(s, back));
  std::remove(path.c_str());
}

TEST(EnvelopeFile, ShortFilesFailAndLongerOnesLoad) {
  EnvelopeShape adsr;
  ASSERT_TRUE(GetEnvelopePreset(2, &adsr));
  const std::string path = TempPath("len.fep");
  ASSERT_TRUE(SaveEnvelopeFile(path.c_str(), adsr));
  const std::vector<uint8_t> whole = ReadAll(path);
  EnvelopeShape loop;
  ASSERT_TRUE(GetEnvelopePreset(5, &loop));
  // An empty file, a header without a body, and a file one byte short of complete.
  for (size_t size : {size_t{0}, size_t{128}, size_t{923}}) {
    WriteAll(path, std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(size)));
    EnvelopeShape s = loop;
    EXPECT_FALSE(LoadEnvelopeFile(path.c_str(), &s)) << size;
    EXPECT_TRUE(SameShape(s, loop)) << size;
  }
  std::vector<uint8_t> longer = whole;
  // Adds 76 trailing bytes, which the loader must ignore; the result still has to equal the saved
  // shape.
  longer.resize(1000, 0xAB);
  WriteAll(path, longer);
  EnvelopeShape s = loop;
  EXPECT_TRUE(LoadEnvelopeFile(path.c_str(), &s));
  EXPECT_TRUE(SameShape(s, adsr));
  EXPECT_FALSE(LoadEnvelopeFile(TempPath("missing.fep").c_str(), &s));
  EXPECT_FALSE(SaveEnvelopeFile("/nonexistent-folder/x.fep", adsr));
  std::remove(path.c_str());
}

TEST(EnvelopeFile, BadBodiesAreRefusedAndChangeNothing) {
  EnvelopeShape adsr;
  ASSERT_TRUE(GetEnvelopePreset(2, &adsr));
  uint8_t good[kEnvelopeFileBodySize];
  WriteEnvelopeFileBody(adsr, good);
  // Offsets are given as positions in the whole file, as in the field test, and the header's 128
  // bytes are subtracted: 904 becomes 776 in the body.
  auto putInt = [](uint8_t* body, size_t at, int32_t v) { std::memcpy(body + at - 128, &v, 4); };
  auto putFloat = [](uint8_t* body, size_t at, float v) { std::memcpy(body + at - 128, &v, 4); };
  // Starts from preset 2, which has 4 points and loop end 2. Count 2 therefore fails because index
  // 2 is no longer below the count. Loop end 40 would fit the 64-entry arrays but not a count of
  // 10. The infinite time at point 60 shows that unused points are checked as well.
  const std::vector<std::pair<const char*, std::function<void(uint8_t*)>>> cases = {
      {"count 0", [&](uint8_t* b) { putInt(b, 904, 0); }},
      {"count 65", [&](uint8_t* b) { putInt(b, 904, 65); }},
      {"count 1000", [&](uint8_t* b) { putInt(b, 904, 1000); }},
      {"count 2", [&](uint8_t* b) { putInt(b, 904, 2); }},
      {"loop end 40 with count 10", [&](uint8_t* b) { putInt(b, 904, 10); putInt(b, 916, 40); }},
      {"negative loop start", [&](uint8_t* b) { putInt(b, 912, -1); }},
      {"mode 2", [&](uint8_t* b) { putInt(b, 900, 2); }},
      {"sync -1", [&](uint8_t* b) { putInt(b, 908, -1); }},
      {"a NaN time", [&](uint8_t* b) { putFloat(b, 132 + 8, NAN); }},
      {"an infinite time beyond the count", [&](uint8_t* b) { putFloat(b, 132 + 4 * 60, INFINITY); }},
      {"a negative time", [&](uint8_t* b) { putFloat(b, 132 + 4, -0.5f); }},
      {"a level of 2", [&](uint8_t* b) { putFloat(b, 388 + 4, 2.0f); }},
      {"a slope of -1.5", [&](uint8_t* b) { putFloat(b, 644 + 4, -1.5f); }},
      {"a NaN loop slope", [&](uint8_t* b) { putFloat(b, 920, NAN); }},
      {"marker 0", [&](uint8_t* b) { b[0] = 0; }},
      {"marker 2", [&](uint8_t* b) { b[0] = 2; }},
  };
  EnvelopeShape loop;
  ASSERT_TRUE(GetEnvelopePreset(5, &loop));
  for (const auto& c : cases) {
    uint8_t body[kEnvelopeFileBodySize];
    // A fresh copy per case keeps one damage from masking the next.
    std::memcpy(body, good, sizeof(body));
    c.second(body);
    EnvelopeShape s = loop;
    EXPECT_FALSE(ReadEnvelopeFileBody(body, &s)) << c.first;
    EXPECT_TRUE(SameShape(s, loop)) << c.first;
  }
  EnvelopeShape s = loop;
  // The undamaged body must load, which ties the refusals above to the damage and not to the base
  // data.
  EXPECT_TRUE(ReadEnvelopeFileBody(good, &s));
  EXPECT_TRUE(SameShape(s, adsr));
}

TEST(EnvelopeFile, MutatedFilesLoadOnlyValidShapes) {
  EnvelopeShape sixteenth;
  ASSERT_TRUE(GetEnvelopePreset(4, &sixteenth));
  const std::string path = TempPath("mut.fep");
  ASSERT_TRUE(SaveEnvelopeFile(path.c_str(), sixteenth));
  const std::vector<uint8_t> whole = ReadAll(path);
  // The fixed seed repeats the same mutations on each run, so a reported round number is enough to
  // reproduce a failure.
  std::mt19937 random(22);
  for (int round = 0; round < 300; ++round) {
    std::vector<uint8_t> bytes = whole;
    const int flips = 1 + static_cast<int>(random() % 8);
    for (int k = 0; k < flips; ++k) bytes[random() % bytes.size()] ^= static_cast<uint8_t>(1u << (random() % 8));
    // One round in ten also changes the length, to between 0 and 973 bytes for the 924-byte file;
    // growth appends zeros.
    if (round % 10 == 0) bytes.resize(random() % (bytes.size() + 50));
    WriteAll(path, bytes);
    EnvelopeShape s = sixteenth;
    // Either outcome is acceptable, because a flipped bit may still give a legal value. What must
    // hold is that a loaded shape is valid and a refused one leaves the target untouched.
    if (LoadEnvelopeFile(path.c_str(), &s))
      EXPECT_TRUE(IsValidEnvelopeShape(s)) << round;
    else
      EXPECT_TRUE(SameShape(s, sixteenth)) << round;
  }
  std::remove(path.c_str());
}

}  // namespace
