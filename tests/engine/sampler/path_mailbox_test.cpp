// The mailbox through which program changes ask for multisample loads: a
// reader never sees a text torn between two posts.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "engine/sampler/multi_sample.h"

namespace {

TEST(PathMailbox, ReadersNeverSeeATornText) {
  auto box = std::make_unique<CPathMailbox>();
  const std::string a(500, 'a'), b(300, 'b');
  // A bounded storm of posts: an unbounded one could keep a blocking read from
  // ever finding a quiet moment.
  std::atomic<bool> done{false};
  std::thread poster([&] {
    for (int i = 0; i < 20000; ++i) box->Post(i % 2 ? a.c_str() : b.c_str());
    done = true;
  });
  // Read only once the poster runs, so that the reads race its posts even when
  // its thread starts late on a busy machine.
  while (box->Sequence() < 2) std::this_thread::yield();
  char text[kSampleTextSize];
  for (int i = 0; !done.load(); ++i) {
    if (i % 2) {
      box->Read(text);
    } else if (!box->TryRead(text)) {
      continue;
    }
    const std::string got(text);
    ASSERT_TRUE(got.empty() || got == a || got == b) << got.size();
  }
  poster.join();
  box->Read(text);
  EXPECT_EQ(std::string(text), a);  // the last post
}

}  // namespace
