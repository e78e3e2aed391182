/*
 * Describes the plug-in to the library: the constructor hands over the names, IDs and version,
 * Initialize adds the view type, and RegisterEffectTypes adds the one stereo effect type, whose
 * factory creates the instances.
 */
#include "hostlib/template_group.h"

#include <new>

#include "hostlib/plugin_library.h"
#include "hostlib/template_no_ui_view.h"
#include "hostlib/template_process.h"

CTemplateGroup::CTemplateGroup() {
  DefineManufacturerNamesAndID(kManufacturerNames, kManufacturerId);
  DefinePlugInNamesAndVersion(kPlugInNames, kPlugInVersion);
  AddGroupProperty(kGroupProperty);
}

int32_t CTemplateGroup::Initialize() {
  const int32_t result = CEffectGroupMIDI::Initialize();
  // CTemplateProcess::CreateView needs this registration to build its child view; the result
  // returned is still the library's own.
  RegisterViewType(kNoUIViewType, &CreateNoUIView);
  return result;
}

void CTemplateGroup::RegisterEffectTypes() {
  auto* type = new CEffectTypeRTAS(kEffectTypeId, kEffectProductId, kEffectCategory, 1);
  type->DefineTypeNames(kEffectTypeNames);
  type->AddEffectTypeProperty(kEffectTypeProperty);
  type->SetLibraryValue(kEffectTypeLibraryValue);
  type->DefineStemFormats(kStemFormatStereo, kStemFormatStereo, 0);
  type->DefineSecondName("");
  type->DefineProcessFactory(&CreateTemplateProcess);
  AddEffectType(type);
}

CEffectGroup* CreatePlugInGroup() {
  try {
    return new CTemplateGroup;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
