// The layout file reader: layers and their order, descriptors the editor
// does not offer, the fallback, the ends of the list, damaged image records,
// and thousands of mutated files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <string>
#include <tuple>
#include <unistd.h>

#include "gui/draw/gl_bitmap_cache.h"
#include "gui/editor_fixture.h"
#include "gui/layout_writer.h"
#include "platform/random.h"

using namespace editortest;

namespace {

// In memory where the machine has a memory file system: the mutation test
// writes ten thousand files.
std::string TempPath(const char* name) {
  // The process ID in the name keeps test processes that run at the same time from writing over
  // each other's file.
  const std::string folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : ::testing::TempDir();
  return folder + "/kivo_layout_" + std::to_string(getpid()) + "_" + name;
}

// The chunk name must have exactly four letters, since five bytes are copied: the letters and the
// terminating zero. Fields not set here keep the record's defaults.
LayoutObjectRecord Object(const char* chunk, int32_t cls, int32_t index, int32_t sub, int32_t layer, int32_t x = 0) {
  LayoutObjectRecord o;
  std::memcpy(o.ChunkId, chunk, 5);
  o.Class = cls;
  o.Index = index;
  o.Subindex = sub;
  o.Layer = layer;
  o.X = x;
  return o;
}

// A 4 x 2 image at three bytes a pixel has rows of 12 bytes, already a multiple of four, so the
// rows need no padding. Every byte is the shade, so one pixel byte is enough to recognise the
// image.
std::vector<uint8_t> SmallBmp(uint8_t shade) {
  std::vector<uint8_t> rows(12 * 2, shade);
  return CLayoutWriter::MakeBmp24(4, 2, rows.data());
}

// Claimed images are shared by all CGLBitmapCache objects and outlive the view controller that
// loaded them, so the cache is reset on both sides of a test.
class LayoutReader : public ::testing::Test {
 protected:
  void SetUp() override { CGLBitmapCache::ResetForTests(); }
  void TearDown() override {
    std::remove(path.c_str());
    CGLBitmapCache::ResetForTests();
  }
  // Loads the written layout into a fresh view controller.
  std::unique_ptr<GUIHead> Load(const CLayoutWriter& w, bool* ok = nullptr) {
    EXPECT_TRUE(w.Save(path));
    auto head = std::make_unique<GUIHead>(nullptr, nullptr);
    // The result is handed back, not asserted, because the tests of damaged files expect a failed
    // read and then look at the fallback.
    const bool read = head->LoadLayoutFile(path.c_str());
    if (ok != nullptr) *ok = read;
    return head;
  }
  std::string path = TempPath("a.gui");
};

// The file order is 16 (layer 3), 17 (layer 2), the background (layer 5), 18 (layer 2), 19 (layer
// 3). The background moves to layer 0 and so to the front; layer 2 then gives 17, 18 and layer 3
// gives 16, 19, each pair in file order.
TEST_F(LayoutReader, BackgroundGoesToLayerZeroAndLayersKeepTheFileOrder) {
  CLayoutWriter w;
  w.EndImages();
  w.AddObject(Object("KNOB", 0, 16, 0, 3, 1));
  w.AddObject(Object("KNOB", 0, 17, 0, 2, 2));
  w.AddObject(Object("BKGD", 0, 0, 0, 5));
  w.AddObject(Object("BTTN", 0, 18, 0, 2, 3));
  w.AddObject(Object("KNOB", 0, 19, 0, 3, 4));
  auto head = Load(w);
  const auto& list = head->GetObjects();
  ASSERT_EQ(list.size(), 5u);
  EXPECT_TRUE(list[0]->IsChunk("BKGD"));
  EXPECT_EQ(list[0]->Layer, 0);
  const int32_t expected[] = {17, 18, 16, 19};
  for (int k = 0; k < 4; ++k) EXPECT_EQ(list[k + 1]->Descriptor.Index, expected[k]) << k;
}

TEST_F(LayoutReader, UnavailableDescriptorsAreDroppedAndTheirRecordsReadPast) {
  CLayoutWriter w;
  w.EndImages();
  w.AddObject(Object("SLCT", kParamClassSys, 3, 0, 2));  // "Audio input": not offered
  // This knob is found only if the dropped record before it was consumed to its full length.
  w.AddObject(Object("KNOB", 0, 16, 0, 2));
  auto head = Load(w);
  ASSERT_EQ(head->GetObjects().size(), 1u);
  EXPECT_EQ(head->GetObjects()[0]->Descriptor.Index, 16);
}

TEST_F(LayoutReader, ListEndsAtAnUnlistedChunkOrACutRecord) {
  // Widgets read before the stop are kept. With the unlisted chunk, knobs 16 and 17 stay while
  // knob 19 behind it is not reached, hence 2. Both cuts shorten the last record, which is then
  // dropped whole.
  struct Case {
    const char* name;
    size_t cut;  // bytes removed from the end
    bool bogus;  // an unlisted chunk ID after the second widget
    size_t expected;
  } cases[] = {{"whole", 0, false, 3}, {"unlisted", 0, true, 2}, {"cut", 10, false, 2}, {"chunk only", 52, false, 2}};
  for (const Case& c : cases) {
    CLayoutWriter w;
    w.EndImages();
    w.AddObject(Object("KNOB", 0, 16, 0, 2));
    w.AddObject(Object("KNOB", 0, 17, 0, 2));
    if (c.bogus) w.AddObject(Object("ZZZZ", 0, 18, 0, 2));
    w.AddObject(Object("KNOB", 0, 19, 0, 2));
    w.Bytes.resize(w.Bytes.size() - c.cut);
    auto head = Load(w);
    EXPECT_EQ(head->GetObjects().size(), c.expected) << c.name;
  }
}

// An empty list is a valid layout: the load succeeds and the fallback does not step in.
TEST_F(LayoutReader, OnlyTheEndTagGivesAnEmptyList) {
  CLayoutWriter w;
  w.EndImages();
  bool ok = false;
  auto head = Load(w, &ok);
  EXPECT_TRUE(ok);
  EXPECT_TRUE(head->GetObjects().empty());
}

TEST_F(LayoutReader, MissingOrDamagedFilesGiveTheFallback) {
  auto check = [](GUIHead& head, const char* what) {
    // The size assertion leaves only this lambda, but that is enough to protect the indexing below
    // it.
    const auto& list = head.GetObjects();
    // The background, a knob, and the property editor's panel and 28 widgets.
    ASSERT_EQ(list.size(), 31u) << what;
    for (size_t i = 2; i < list.size(); ++i) EXPECT_EQ(list[i]->DialogId, 1) << what;
    EXPECT_TRUE(list[0]->IsChunk("BKGD")) << what;
    EXPECT_EQ(list[0]->Layer, 0) << what;
    EXPECT_TRUE(list[1]->IsChunk("KNOB")) << what;
    EXPECT_EQ(list[1]->Descriptor.Class, 0);
    EXPECT_EQ(list[1]->Descriptor.Index, 1);
    EXPECT_EQ(list[1]->X, 100);
    EXPECT_EQ(list[1]->Y, 100);
  };
  {
    GUIHead head(nullptr, nullptr);
    EXPECT_FALSE(head.LoadLayoutFile(TempPath("missing.gui").c_str()));
    check(head, "missing");
  }
  {
    // An image whose header lacks "BM".
    CLayoutWriter w;
    std::vector<uint8_t> bmp = SmallBmp(9);
    bmp[0] = 'X';
    w.AddImage(5, "bad", bmp);
    w.EndImages();
    // A sound widget after the bad image: the fallback must replace it, so the check finds knob 1,
    // not knob 16.
    w.AddObject(Object("KNOB", 0, 16, 0, 2));
    bool ok = true;
    auto head = Load(w, &ok);
    EXPECT_FALSE(ok);
    check(*head, "no BM");
  }
  {
    // An image whose pixels run past the end of the file.
    CLayoutWriter w;
    std::vector<uint8_t> bmp = SmallBmp(9);
    // With the usual 54 header bytes, 60 bytes leave 6 of the 24 pixel bytes. Nothing is written
    // after the image, so the file ends inside it.
    bmp.resize(60);
    w.AddImage(5, "short", bmp);
    auto head = Load(w);
    check(*head, "short image");
  }
}

TEST_F(LayoutReader, ImagesAreClaimedAndAnUnclaimableIdIsReadPast) {
  CLayoutWriter w;
  w.AddImage(600, "too high", SmallBmp(0x11));
  // Image 7 and the knob follow the refused ID 600, so they load only if the refused image's bytes
  // were skipped exactly.
  w.AddImage(7, "seven", SmallBmp(0x22));
  w.EndImages();
  w.AddObject(Object("KNOB", 0, 16, 0, 2));
  bool ok = false;
  auto head = Load(w, &ok);
  EXPECT_TRUE(ok);
  ASSERT_EQ(head->GetObjects().size(), 1u);
  // A cache object made after the load sees the same images, because the claims are shared.
  CGLBitmapCache cache;
  ASSERT_NE(cache.GetUserImage(7), nullptr);
  EXPECT_EQ(cache.GetUserImage(7)->GetWidth(), 4);
  EXPECT_EQ(cache.GetUserImage(7)->GetPixels()[0], 0x22);
  char name[64];
  EXPECT_TRUE(cache.GetImageName(7, name, sizeof(name)));
  EXPECT_STREQ(name, "seven");
}

TEST_F(LayoutReader, AWidgetWithUnknownKeysNeverWritesAValue) {
  CLayoutWriter w;
  w.EndImages();
  w.AddObject(Object("KNOB", 0, 9999, 0, 2));
  CFakeInstrument instrument;
  CVSTEditorKIVO editor(nullptr, &instrument);
  ASSERT_TRUE(w.Save(path));
  GUIHead head(nullptr, &editor);
  head.LoadLayoutFile(path.c_str());
  // Unlike a descriptor that is not offered, an unknown key keeps its widget in the list, but
  // reads and writes through it are refused.
  ASSERT_EQ(head.GetObjects().size(), 1u);
  GUIObject* knob = head.GetObjects()[0];
  EXPECT_FALSE(head.SetFloat(knob->Descriptor, 0.5f));
  EXPECT_TRUE(instrument.Automated.empty());
  uint32_t word = 0;
  EXPECT_FALSE(head.GetValue(knob->Descriptor, &word));
}

TEST_F(LayoutReader, PageMasksAndDialogsDecideVisibility) {
  CLayoutWriter w;
  w.EndImages();
  LayoutObjectRecord hidden = Object("KNOB", 0, 16, 0, 2);
  hidden.PageMask = 0;
  LayoutObjectRecord page2 = Object("KNOB", 0, 17, 0, 2);
  // Bit n of the mask stands for page n. The view controller starts on page 2, so this widget
  // shows without a SetPage call.
  page2.PageMask = 1 << 2;
  LayoutObjectRecord dialog = Object("KNOB", 0, 18, 0, 2);
  dialog.Dialog = 100;
  w.AddObject(hidden);
  w.AddObject(page2);
  w.AddObject(dialog);
  auto head = Load(w);
  const auto& list = head->GetObjects();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_FALSE(list[0]->IsVisible());
  EXPECT_TRUE(list[1]->IsVisible());
  EXPECT_FALSE(list[2]->IsVisible());
  // 18 modulo 16 is 2, so a page number wrapped to the 16 bits would wrongly show the page 2
  // widget.
  head->SetPage(18);  // page 18: no file widget shows (16 page bits)
  EXPECT_FALSE(list[1]->IsVisible());
}

// Mutated layout files: nothing the sanitizers see, and no widget with a key
// that the file did not hold.
TEST_F(LayoutReader, MutatedFilesAreReadSafely) {
  CLayoutWriter base;
  base.AddImage(3, "panel", SmallBmp(0x40));
  base.AddImage(4, "knob", SmallBmp(0x80));
  base.EndImages();
  base.AddObject(Object("BKGD", 0, 0, 0, 0));
  base.AddObject(Object("KNOB", 0, 16, 0, 2));
  base.AddObject(Object("SLCT", kParamClassSys, 3, 0, 2));
  base.AddObject(Object("BTTN", kParamClassMix, 0, 0, 3));
  base.AddObject(Object("DLOG", 0, 0, 0, 3));
  // The fixed seed makes every run produce the same files, so a reported trial number can be
  // reproduced.
  uint32_t state = 12345;
  auto next = [&] {
    state = state * 1664525u + 1013904223u;
    // The low bits of such a generator repeat after very few steps, the lowest two after four at
    // most. Dropping eight bits keeps the modulo 4 choices below from falling into a cycle.
    return state >> 8;
  };
  for (int trial = 0; trial < 10000; ++trial) {
    // Each trial starts from the intact file, so damage does not add up across trials.
    CLayoutWriter w = base;
    const int edits = 1 + static_cast<int>(next() % 4);
    for (int e = 0; e < edits; ++e) {
      const uint32_t kind = next() % 4;
      if (kind == 0 && !w.Bytes.empty()) {
        // The new size is always smaller than the old and may be zero. The remaining edits then do
        // nothing, and the empty checks also prevent a modulo by zero.
        w.Bytes.resize(next() % w.Bytes.size());
      } else if (!w.Bytes.empty()) {
        w.Bytes[next() % w.Bytes.size()] = static_cast<uint8_t>(next());
      }
    }
    ASSERT_TRUE(w.Save(path));
    // Whether the file holds the key (class, index, subindex) anywhere.
    auto holds = [&](int32_t cls, int32_t index, int32_t sub) {
      // The key is three 16-bit numbers, low byte first: class 0, index 16, subindex 0 is 00 00 10
      // 00 00 00. It may match at any offset, since a mutated byte can change where the reader
      // finds its records.
      const uint8_t key[6] = {uint8_t(cls), uint8_t(cls >> 8), uint8_t(index), uint8_t(index >> 8), uint8_t(sub),
                              uint8_t(sub >> 8)};
      return std::search(w.Bytes.begin(), w.Bytes.end(), key, key + 6) != w.Bytes.end();
    };
    GUIHead head(nullptr, nullptr);
    const bool ok = head.LoadLayoutFile(path.c_str());
    // After a failed read the list is the fallback, whose keys need not occur in the file.
    if (!ok) continue;
    for (const GUIObject* object : head.GetObjects()) {
      const CIParameter& d = object->Descriptor;
      if (d.Target == -1) continue;  // unbound: writes nothing
      EXPECT_TRUE(holds(d.Class, d.Index, d.Subindex)) << trial;
      EXPECT_TRUE(d.Available) << trial;
    }
  }
}

}  // namespace
