// The plug-in library's effect type: one kind of processing a plug-in group
// offers the host, with its identity, names, properties, channel formats and
// the factory that makes its instances.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hostlib/plugin_abi.h"

class CEffectProcess;

// Channel formats of an effect type's input and output stems.
enum StemFormat : int32_t {
  kStemFormatNone = 0,
  kStemFormatStereo = 1,
};

class CEffectType {
 public:
  using ProcessFactory = CEffectProcess* (*)();

  CEffectType(OSType typeId, OSType productId, uint32_t category);
  virtual ~CEffectType() = default;
  CEffectType(const CEffectType&) = delete;
  CEffectType& operator=(const CEffectType&) = delete;

  // Names from long to short, separated by '\n'.
  void DefineTypeNames(const char* names) { Names = names ? names : ""; }
  void DefineSecondName(const char* text) { SecondName = text ? text : ""; }
  void AddEffectTypeProperty(int32_t property) { Properties.push_back(property); }
  void SetLibraryValue(int32_t value) { LibraryValue = value; }
  void DefineStemFormats(int32_t input, int32_t output, int32_t flags);
  void DefineProcessFactory(ProcessFactory factory) { Factory = factory; }

  // A new instance, or null when the factory cannot make one.
  CEffectProcess* CreateProcess() const;

  OSType GetTypeId() const { return TypeId; }
  OSType GetProductId() const { return ProductId; }
  uint32_t GetCategory() const { return Category; }
  const std::string& GetNames() const { return Names; }
  // The first (longest) name.
  std::string GetFirstName() const;
  bool HasProperty(int32_t property) const;
  int32_t GetLibraryValue() const { return LibraryValue; }
  int32_t GetInputChannels() const { return ChannelsOf(InputFormat); }
  int32_t GetOutputChannels() const { return ChannelsOf(OutputFormat); }
  // Real-time processing (1) or offline only (0).
  virtual int32_t IsRealTime() const { return 0; }

 private:
  static int32_t ChannelsOf(int32_t format) { return format == kStemFormatStereo ? 2 : 0; }

  OSType TypeId, ProductId;
  uint32_t Category;
  std::string Names, SecondName;
  std::vector<int32_t> Properties;
  int32_t LibraryValue = 0;
  int32_t InputFormat = kStemFormatNone, OutputFormat = kStemFormatNone, StemFlags = 0;
  ProcessFactory Factory = nullptr;
};

// An effect type that runs in the host's real-time render.
class CEffectTypeRTAS : public CEffectType {
 public:
  CEffectTypeRTAS(OSType typeId, OSType productId, uint32_t category, int32_t realTime)
      : CEffectType(typeId, productId, category), RealTime(realTime) {}
  int32_t IsRealTime() const override { return RealTime; }

 private:
  int32_t RealTime;
};
