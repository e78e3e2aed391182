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
  std::atomic<bool> stop{false};
  std::atomic<int> posts{0};
  std::thread poster([&] {
    for (int i = 0; !stop.load(); ++i) {
      box->Post(i % 2 ? a.c_str() : b.c_str());
      posts.fetch_add(1);
    }
  });
  // The reader starts once something was posted: a fast reader could
  // otherwise finish before the poster ran at all.
  while (posts.load() == 0) std::this_thread::yield();
  char text[kSampleTextSize];
  int seen = 0;
  for (int i = 0; i < 2000; ++i) {
    if (i % 2) {
      box->Read(text);
    } else if (!box->TryRead(text)) {
      continue;
    }
    const std::string got(text);
    if (!got.empty()) ++seen;
    ASSERT_TRUE(got.empty() || got == a || got == b) << got.size();
  }
  stop = true;
  poster.join();
  EXPECT_GT(seen, 0);
}

}  // namespace
