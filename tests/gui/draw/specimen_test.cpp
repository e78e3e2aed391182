// The specimen sheet drawn headless matches its golden images (scheme 0
// and 100), and drawing it allocates nothing but the pie masks.
#include <gtest/gtest.h>

#include "gui/draw/pixel_kit.h"
#include "gui/draw/specimen.h"
#include "platform/headless_driver.h"

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer's allocation hooks (its runtime provides this function).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                        void (*free_hook)(const volatile void*));
#define KIVO_COUNT_ALLOCATIONS 1
#endif

namespace {

class Specimen : public ::testing::Test {
 protected:
  void SetUp() override { pixels::MakeRampSource(&ramp); }
  pixels::CHeadlessEditor editor;
  CUnifiedDC& dc = editor.Surface;
  CBaseWnd& window = editor.Window;
  WindowHandle& handle = editor.Handle;
  CGLBitmap ramp;
};

TEST_F(Specimen, HeadlessSpecimenMatchesGolden) {
  pixels::DrawSpecimen(dc, ramp);
  dc.SetColorScheme(0);
  dc.PresentAll(&window);
  EXPECT_TRUE(pixels::MatchesGolden(*HeadlessDriver::Framebuffer(handle), "specimen"));
  dc.SetColorScheme(100);
  dc.PresentAll(&window);
  EXPECT_TRUE(pixels::MatchesGolden(*HeadlessDriver::Framebuffer(handle), "specimen_scheme100"));
}

#if KIVO_COUNT_ALLOCATIONS
long gAllocations = 0;
bool gCounting = false;
void CountMalloc(const volatile void*, size_t) {
  if (gCounting) ++gAllocations;
}
void IgnoreFree(const volatile void*) {}
#endif

TEST_F(Specimen, DrawingAllocatesOnlyPieMasks) {
#if KIVO_COUNT_ALLOCATIONS
  static const bool installed = __sanitizer_install_malloc_and_free_hooks(CountMalloc, IgnoreFree) != 0;
  ASSERT_TRUE(installed);
  pixels::DrawSpecimen(dc, ramp);  // the skin and font tables are loaded by now
  gAllocations = 0;
  gCounting = true;
  pixels::DrawSpecimen(dc, ramp);
  dc.SetColorScheme(3);
  dc.PresentAll(&window);
  gCounting = false;
  // Each pie makes one mask surface: its header and its pixels.
  EXPECT_EQ(gAllocations, 2 * pixels::kSpecimenPies);
#else
  GTEST_SKIP() << "allocations are counted in the sanitizer build";
#endif
}

}  // namespace
