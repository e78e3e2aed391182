// The adaptor's plug-in group: the manufacturer, the plug-in names and the
// one effect type (the stereo real-time instrument), and the view type
// "NoUIView".
#pragma once

#include <cstdint>

#include "hostlib/effect_group.h"
#include "hostlib/plugin_abi.h"

constexpr OSType kManufacturerId = MakeOSType("Kdro");
constexpr const char* kManufacturerNames = "Kadero Software Synthesizer\nkadero\n";
constexpr const char* kPlugInNames = "Kadero KIVO\nKadero KIVO\nKIVO\nKKVO";
constexpr int32_t kPlugInVersion = 3;
constexpr int32_t kGroupProperty = 14;

constexpr OSType kEffectTypeId = MakeOSType("kkss");
constexpr OSType kEffectProductId = MakeOSType("KKvo");
constexpr uint32_t kEffectCategory = 0x800;
constexpr const char* kEffectTypeNames = "Kadero KIVO\nKIVO\nKVO";
constexpr int32_t kEffectTypeProperty = 8;
constexpr int32_t kEffectTypeLibraryValue = 2;
constexpr const char* kNoUIViewType = "NoUIView";

class CTemplateGroup : public CEffectGroupMIDI {
 public:
  CTemplateGroup();
  // The library's initialisation, then the view type "NoUIView".
  int32_t Initialize() override;

 protected:
  void RegisterEffectTypes() override;
};
