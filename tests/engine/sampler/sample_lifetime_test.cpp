// A voice that sounds while its multisample is reloaded, edited or emptied on
// another thread never reads freed wave memory (the sanitizer build checks
// every read) and never puts NaN into the output.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/sampler/audio_pass_gate.h"
#include "engine/sampler/sampler_fixture.h"

namespace {

class SampleLifetimeTest : public SamplerFixture {};

TEST_F(SampleLifetimeTest, VoicesNeverReadWavesFreedByReloadsImportsOrDeletes) {
  ASSERT_TRUE(WriteWave(File("a.wav"), 20000, 1, 44100, Sine(441.0, 44100)));
  ASSERT_TRUE(WriteWave(File("b.wav"), 9000, 2, 48000, Sine(300.0, 48000)));
  auto m = std::make_unique<CMultiSample>();
  auto gate = std::make_unique<CAudioPassGate>();
  m->SetPassGate(gate.get());
  MakeMultiSample(*m, "live", File("a.wav"), File("b.wav"));
  m->SetPlayMode(kPlayModeLoop);
  m->SetKeyCrossfade(0.5f);
  ASSERT_TRUE(m->Save());

  std::atomic<bool> stop{false};
  std::atomic<int> blocks{0};
  std::atomic<bool> finite{true};
  // The audio side: voices restart now and then, each block through both
  // resamplers, inside the gate as the instrument's render does.
  std::thread audio([&] {
    auto fast = std::make_unique<CFastResample>();
    auto sinc = std::make_unique<CResample>();
    int32_t increment = 0, step = 0;
    float mix = 0.5f, mixStep = 0.0f;
    for (int n = 0; !stop.load(); ++n) {
      CAudioPass pass(*gate);
      if (n % 16 == 0) {
        const float ratio = m->StartVoice(n % 4, PitchOfKey(60 + n % 24), 100, n % 3 == 0);
        if (ratio > 0.0f) {
          fast->StartVoice(m.get(), n % 4, 0.0);
          sinc->Release();
          sinc->Start(m.get(), ratio, 10, n % 4);
          increment = static_cast<int32_t>(std::lround(ratio / m->GetRateFactor(n % 4)));
        }
      }
      float block[64] = {};
      fast->RenderBlock(block, 32, mix, mixStep, increment, step);
      for (int i = 0; i < 32; ++i) {
        const float v = sinc->Process(1.3f) + block[2 * i];
        if (!std::isfinite(v)) finite = false;
      }
      blocks.fetch_add(1);
    }
  });
  // The editor side: reloads, imports over a playing layer, deletes.
  for (int round = 0; round < 12; ++round) {
    while (blocks.load() < (round + 1) * 20) std::this_thread::yield();
    switch (round % 4) {
      case 0: ASSERT_TRUE(m->Load(File("live.kdi").c_str())); break;
      case 1: m->DeleteWave(0, 0); break;
      case 2: ASSERT_TRUE(m->ImportWave(File("a.wav").c_str(), 0, 0)); break;
      case 3:
        m->LoadIfChanged(File(round % 8 == 3 ? "live" : "live.kdi").c_str());
        m->ServiceLoadRequest();
        break;
    }
  }
  stop = true;
  audio.join();
  EXPECT_TRUE(finite.load());
  EXPECT_GE(blocks.load(), 240);
}

}  // namespace
