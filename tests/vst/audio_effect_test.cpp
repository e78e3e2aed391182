/*
 * Checks the plug-in base classes from both sides: the requests they send to a host and the
 * answers they give by default. A scripted host callback keeps the last request in static fields
 * and returns a chosen answer, and a small effect notes the last parameter set on it. Tests that
 * use the scripted host reset it first, then set the answer or text before making the call under
 * test. The others run with the null callback or with no callback at all.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "vst/aeff_editor.h"
#include "vst/audio_effect_x.h"

namespace {

// A host that records the last request and answers as told.
struct ScriptedHost {
  // The callback is a plain function pointer with no context of its own, so the record has to be
  // static. It is shared by the tests and survives from one to the next.
  static inline VstInt32 LastOpcode = -1;
  static inline VstInt32 LastIndex = 0;
  static inline VstIntPtr LastValue = 0;
  static inline float LastOpt = 0;
  static inline int Calls = 0;
  static inline VstIntPtr Answer = 0;
  // Bytes written into a text request (the host respects the size it is given).
  static inline std::string Text;
  static VstIntPtr Callback(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                            float opt) {
    ++Calls;
    LastOpcode = opcode;
    LastIndex = index;
    LastValue = value;
    LastOpt = opt;
    if ((opcode == kHostRequestGetVendorString || opcode == kHostRequestGetProductString) && ptr) {
      // Copies at most the size passed in value and adds no terminator, so a long text fills the
      // whole buffer and the effect must end the string itself.
      std::memcpy(ptr, Text.data(), std::min<size_t>(Text.size(), static_cast<size_t>(value)));
      return 1;
    }
    // Other requests get Answer unchanged, be it a number, a truth value or a pointer cast to an
    // integer.
    return Answer;
  }
  // LastIndex, LastValue and LastOpt keep their old contents, so read them only after a new
  // request.
  static void Reset() {
    LastOpcode = -1;
    Calls = 0;
    Answer = 0;
    Text.clear();
  }
};

// Counts its own destruction in an int of the test, which must outlive the editor, and opens the
// protected updateFlag to the checks.
class CountingEditor : public AEffEditor {
 public:
  CountingEditor(AudioEffect* effect, int* deleted) : AEffEditor(effect), Deleted(deleted) {}
  ~CountingEditor() override { ++*Deleted; }
  VstInt32 UpdateFlag() const { return updateFlag; }

 private:
  int* Deleted;
};

class TestEffect : public AudioEffectX {
 public:
  explicit TestEffect(audioMasterCallback host) : AudioEffectX(host, 128, 1024) {}
  void setParameter(VstInt32 index, float value) override {
    LastIndex = index;
    LastValue = value;
  }
  VstInt32 LastIndex = -1;
  float LastValue = 0;
};

TEST(VstBase, NullHostAnswersEverythingWithZero) {
  for (VstInt32 opcode = 0; opcode < 20; ++opcode) {
    char text[8] = "x";
    EXPECT_EQ(NullHostCallback(nullptr, opcode, 1, 2, text, 3.0f), 0);
  }
  TestEffect effect(NullHostCallback);
  EXPECT_EQ(effect.getTimeInfo(kVstTransportPlaying), nullptr);
  EXPECT_EQ(effect.tempoAt(100), 0);
  EXPECT_FALSE(effect.updateDisplay());
  EXPECT_FALSE(effect.beginEdit(3));
  char vendor[kHostStringSize];
  // Filled with a non-zero byte so that the empty string below can only come from a terminator
  // written during the call.
  std::memset(vendor, 'z', sizeof(vendor));
  effect.getHostVendorString(vendor);
  EXPECT_STREQ(vendor, "");
}

TEST(VstBase, HostTextIsBoundedAndTerminated) {
  ScriptedHost::Reset();
  TestEffect effect(&ScriptedHost::Callback);
  ScriptedHost::Text = std::string(200, 'A');  // a host with far too much to say
  // The 8 bytes beyond the promised size keep their 'q' unless something writes past the end.
  char text[kHostStringSize + 8];
  std::memset(text, 'q', sizeof(text));
  EXPECT_TRUE(effect.getHostVendorString(text));
  EXPECT_EQ(ScriptedHost::LastValue, kHostStringSize);  // the host is told the size
  // All 200 letters do not fit: the host fills the buffer to its size, and the last byte gives way
  // to the terminator.
  EXPECT_EQ(std::strlen(text), static_cast<size_t>(kHostStringSize - 1));
  for (size_t i = kHostStringSize; i < sizeof(text); ++i) EXPECT_EQ(text[i], 'q');

  ScriptedHost::Text = std::string("Ableton") + '\0';
  EXPECT_TRUE(effect.getHostProductString(text));
  EXPECT_STREQ(text, "Ableton");
  EXPECT_EQ(ScriptedHost::LastOpcode, kHostRequestGetProductString);
}

TEST(VstBase, RequestsReachTheHost) {
  ScriptedHost::Reset();
  TestEffect effect(&ScriptedHost::Callback);
  effect.wantEvents(1);
  EXPECT_EQ(ScriptedHost::LastOpcode, kHostRequestWantMidi);
  EXPECT_EQ(ScriptedHost::LastValue, 1);

  ScriptedHost::Answer = 1200000;
  EXPECT_EQ(effect.tempoAt(256), 1200000);
  EXPECT_EQ(ScriptedHost::LastOpcode, kHostRequestTempoAt);
  EXPECT_EQ(ScriptedHost::LastValue, 256);

  VstTimeInfo info;
  // The host hands back a pointer in its integer result, and getTimeInfo must return that same
  // address.
  ScriptedHost::Answer = reinterpret_cast<VstIntPtr>(&info);
  EXPECT_EQ(effect.getTimeInfo(0x3E02), &info);
  EXPECT_EQ(ScriptedHost::LastValue, 0x3E02);

  ScriptedHost::Answer = 1;
  // The contents do not matter, since the scripted host never looks at ptr.
  VstEvents events;
  EXPECT_TRUE(effect.sendVstEventsToHost(&events));
  ScriptedHost::Answer = 0;
  EXPECT_FALSE(effect.sendVstEventsToHost(&events));

  ScriptedHost::Answer = 1;
  EXPECT_TRUE(effect.beginEdit(7));
  EXPECT_EQ(ScriptedHost::LastOpcode, kHostRequestBeginEdit);
  EXPECT_EQ(ScriptedHost::LastIndex, 7);
  EXPECT_TRUE(effect.endEdit(7));
  EXPECT_EQ(ScriptedHost::LastOpcode, kHostRequestEndEdit);
  EXPECT_TRUE(effect.updateDisplay());
  EXPECT_EQ(ScriptedHost::LastOpcode, kHostRequestUpdateDisplay);
}

TEST(VstBase, AutomationSetsTheParameterThenTellsTheHost) {
  ScriptedHost::Reset();
  TestEffect effect(&ScriptedHost::Callback);
  effect.setParameterAutomated(42, 0.25f);
  EXPECT_EQ(effect.LastIndex, 42);
  EXPECT_FLOAT_EQ(effect.LastValue, 0.25f);
  EXPECT_EQ(ScriptedHost::LastOpcode, kHostRequestAutomate);
  EXPECT_EQ(ScriptedHost::LastIndex, 42);
  // An automation request carries the parameter number in index and its new value in opt; value is
  // not checked.
  EXPECT_FLOAT_EQ(ScriptedHost::LastOpt, 0.25f);
}

TEST(VstBase, FlagsAndSetUpValues) {
  TestEffect effect(nullptr);
  // This points at the effect's live record, so the later checks see each flag change without
  // fetching it again.
  const AEffect* record = effect.getAeffect();
  EXPECT_EQ(record->numPrograms, 128);
  EXPECT_EQ(record->numParams, 1024);
  EXPECT_EQ(record->object, &effect);
  effect.isSynth(true);
  effect.canProcessReplacing(true);
  effect.programsAreChunks(true);
  effect.hasVu(true);
  effect.hasClip(true);
  // Comparing the whole word also shows that no other flag is set; after the two calls with false,
  // the other three must remain.
  EXPECT_EQ(record->flags, effFlagsIsSynth | effFlagsCanReplacing | effFlagsProgramChunks |
                               effFlagsHasVu | effFlagsHasClip);
  effect.hasVu(false);
  effect.hasClip(false);
  EXPECT_EQ(record->flags, effFlagsIsSynth | effFlagsCanReplacing | effFlagsProgramChunks);
  // Without a host callback every request answers nothing.
  EXPECT_EQ(effect.getTimeInfo(0), nullptr);
  effect.setSampleRate(48000.0f);
  EXPECT_FLOAT_EQ(effect.getSampleRate(), 48000.0f);
  effect.setProgram(9);
  EXPECT_EQ(effect.getProgram(), 9);
  // Starts non-null, so the null below proves that getChunk cleared the pointer as well as
  // reporting 0 bytes.
  void* data = &effect;
  EXPECT_EQ(effect.getChunk(&data), 0);
  EXPECT_EQ(data, nullptr);
}

TEST(VstBase, TheBaseOwnsTheRegisteredEditor) {
  int deleted = 0;
  {
    TestEffect effect(nullptr);
    // The effect takes ownership in setEditor, so the test must not delete the editor. The inner
    // scope ends the effect's life before the count is read, and a count of exactly 1 rules out
    // both a leak and a second delete.
    auto* editor = new CountingEditor(&effect, &deleted);
    effect.setEditor(editor);
    EXPECT_EQ(effect.getEditor(), editor);
    EXPECT_TRUE(effect.getAeffect()->flags & effFlagsHasEditor);
    EXPECT_EQ(editor->getEffect(), &effect);
    EXPECT_EQ(editor->UpdateFlag(), 0);
    editor->postUpdate();
    EXPECT_EQ(editor->UpdateFlag(), 1);
    VstKeyCode key;
    // The editor overrides none of these handlers, so the answers are the base's own for input it
    // does not handle.
    EXPECT_EQ(editor->onKeyUp(key), -1);
    EXPECT_FALSE(editor->setKnobMode(1));
    EXPECT_FALSE(editor->onWheel(1.0f));
  }
  EXPECT_EQ(deleted, 1);
}

TEST(VstBase, DefaultAnswersOfTheExtendedBase) {
  TestEffect effect(nullptr);
  char text[64] = "keep";
  EXPECT_FALSE(effect.getEffectName(text));
  // By the VST 2 convention 0 means "don't know", as distinct from 1 for yes and -1 for no.
  EXPECT_EQ(effect.canDo("receiveVstEvents"), 0);
  EXPECT_EQ(effect.getVendorVersion(), 0);
  EXPECT_FALSE(effect.keysRequired());
  VstPinProperties pin;
  EXPECT_FALSE(effect.getOutputProperties(0, &pin));
  EXPECT_FALSE(effect.hasMidiProgramsChanged(0));
}

}  // namespace
