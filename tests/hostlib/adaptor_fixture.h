// An adaptor instance built in the test program itself, the way the plug-in
// library builds one (group, effect type, process set-up), so that tests can
// look into the instrument behind it.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/engine.h"
#include "engine/voice_control_record.h"
#include "hostlib/effect_group.h"
#include "hostlib/plugin_library.h"
#include "hostlib/template_custom_ui.h"
#include "hostlib/template_process.h"
#include "instrument/vst_synth_kivo.h"
#include "integration/instrument_host.h"
#include "platform/global_data.h"
#include "platform/temp_folder.h"

// The constructor points the global install path at a fresh temporary folder, then creates the
// group, takes effect type 0 and creates, attaches and sets up its process. Send and Render drive
// that process directly, while Synth and Engine reach the instrument through its custom UI. The
// install path is shared by the whole program, so overlapping instances must be destroyed in
// reverse order of creation, or the last one puts back the path of a folder already gone.
class CAdaptorInstance {
 public:
  explicit CAdaptorInstance(bool withViews = true, double rate = kHostRate) {
    std::memcpy(SavedInstallPath, gGlobalData.InstallPath, sizeof(SavedInstallPath));
    std::snprintf(gGlobalData.InstallPath, sizeof(gGlobalData.InstallPath), "%s/", DataFolder.Path().c_str());
    Group.reset(CreatePlugInGroup());
    EXPECT_EQ(Group->Initialize(), kPINoErr);
    CEffectType* type = Group->GetEffectType(0);
    Process.reset(dynamic_cast<CTemplateProcessAS*>(type->CreateProcess()));
    Process->AttachToType(Group.get(), type, rate);
    SetUpResult = Process->SetUp(withViews);
  }
  ~CAdaptorInstance() {
    // The process goes first, while the install path still names its own folder; the group follows
    // as a member, after the path is restored.
    Process.reset();
    std::memcpy(gGlobalData.InstallPath, SavedInstallPath, sizeof(SavedInstallPath));
  }

  CTemplateProcessAS& Adaptor() { return *Process; }
  // Null while the process has no custom UI. Engine() dereferences the result, so it needs an
  // instance that has one.
  CVSTSynthKIVO* Synth() { return Process->GetCustomUI() ? Process->GetCustomUI()->GetSynth() : nullptr; }
  CEngine& Engine() { return Synth()->GetEngine(); }

  int32_t Send(const std::vector<uint8_t>& bytes, uint32_t timestamp = 0) {
    MidiPacket packet = {};
    packet.Length = static_cast<uint32_t>(bytes.size());
    packet.Timestamp = timestamp;
    std::copy(bytes.begin(), bytes.end(), packet.Data);
    return Process->DeliverMidi(packet);
  }

  CStereo Render(int frames, int block = 512) {
    return RenderInBlocks(frames, block, [this](float* left, float* right, int n) {
      RenderArgs args = {};
      args.Frames = n;
      args.Channels = 2;
      args.Outputs[0] = left;
      args.Outputs[1] = right;
      EXPECT_EQ(Process->Render(args), n);
    });
  }

  // Keys held by voices of a part.
  std::vector<int> HeldKeys(int part) { return PartHeldKeys(Engine().Data, part); }

  // Kept but not checked by the constructor, so a test that depends on a working set-up checks it
  // itself.
  int32_t SetUpResult = kPINoErr;

 private:
  // Declared before Group and Process and therefore destroyed after both of them.
  CTempFolder DataFolder;
  char SavedInstallPath[sizeof(gGlobalData.InstallPath)];
  std::unique_ptr<CEffectGroup> Group;
  std::unique_ptr<CTemplateProcessAS> Process;
};
