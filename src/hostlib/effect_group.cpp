/*
 * Keeps what a plug-in declares about itself and answers look-ups on it. Initialize runs the
 * derived group's RegisterEffectTypes and succeeds only if that added a type; views are made later
 * by matching a description against the registered creators.
 */
#include "hostlib/effect_group.h"

#include <algorithm>
#include <cstring>

#include "hostlib/custom_view.h"

int32_t CEffectGroup::Initialize() {
  RegisterEffectTypes();
  return Types.empty() ? kPIBadTarget : kPINoErr;
}

void CEffectGroup::DefineManufacturerNamesAndID(const char* names, OSType id) {
  ManufacturerNames = names ? names : "";
  ManufacturerId = id;
}

void CEffectGroup::DefinePlugInNamesAndVersion(const char* names, int32_t version) {
  PlugInNames = names ? names : "";
  Version = version;
}

void CEffectGroup::RegisterViewType(const char* name, ViewCreator creator) {
  if (name && creator) ViewTypes.push_back({name, creator});
}

CCustomView* CEffectGroup::CreateViewFromDescription(const char* description) const {
  // "!Knob[1,2]" looks up "Knob"; with no '[' everything after the '!' is the name. The match is
  // exact, and the first registration wins among duplicates.
  if (!description || description[0] != '!') return nullptr;
  const char* begin = description + 1;
  const char* end = std::strchr(begin, '[');
  const std::string name = end ? std::string(begin, end) : std::string(begin);
  for (const ViewType& type : ViewTypes) {
    if (type.Name == name) return type.Creator();
  }
  return nullptr;
}

bool CEffectGroup::HasProperty(int32_t property) const {
  return std::find(Properties.begin(), Properties.end(), property) != Properties.end();
}
