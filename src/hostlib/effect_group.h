// The plug-in library's group: what a plug-in module declares to the host
// (manufacturer, plug-in names and version, its effect types) and the view
// types its instances make views from.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "hostlib/effect_type.h"
#include "hostlib/plugin_abi.h"

class CCustomView;

class CEffectGroup {
 public:
  using ViewCreator = CCustomView* (*)();

  CEffectGroup() = default;
  virtual ~CEffectGroup() = default;
  CEffectGroup(const CEffectGroup&) = delete;
  CEffectGroup& operator=(const CEffectGroup&) = delete;

  // The library's initialisation: the group registers its effect types.
  // kPINoErr when at least one type exists.
  virtual int32_t Initialize();

  void DefineManufacturerNamesAndID(const char* names, OSType id);
  void DefinePlugInNamesAndVersion(const char* names, int32_t version);
  void AddGroupProperty(int32_t property) { Properties.push_back(property); }
  // Takes the type over.
  void AddEffectType(CEffectType* type) { Types.emplace_back(type); }
  void RegisterViewType(const char* name, ViewCreator creator);

  // A view made from a description "!Name[...]" by the creator registered
  // under Name; null when none is.
  CCustomView* CreateViewFromDescription(const char* description) const;

  const std::string& GetManufacturerNames() const { return ManufacturerNames; }
  OSType GetManufacturerId() const { return ManufacturerId; }
  const std::string& GetPlugInNames() const { return PlugInNames; }
  int32_t GetVersion() const { return Version; }
  bool HasProperty(int32_t property) const;
  int GetEffectTypeCount() const { return static_cast<int>(Types.size()); }
  CEffectType* GetEffectType(int index) const {
    return index >= 0 && index < GetEffectTypeCount() ? Types[static_cast<size_t>(index)].get() : nullptr;
  }
  virtual bool TakesMidi() const { return false; }

 protected:
  virtual void RegisterEffectTypes() {}

 private:
  struct ViewType {
    std::string Name;
    ViewCreator Creator;
  };
  std::string ManufacturerNames, PlugInNames;
  OSType ManufacturerId = 0;
  int32_t Version = 0;
  std::vector<int32_t> Properties;
  std::vector<std::unique_ptr<CEffectType>> Types;
  std::vector<ViewType> ViewTypes;
};

// A group whose instances take MIDI from the host.
class CEffectGroupMIDI : public CEffectGroup {
 public:
  bool TakesMidi() const override { return true; }
};
