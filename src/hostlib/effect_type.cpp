/*
 * Holds the description of one effect type and makes its instances through the factory a plug-in
 * defines. Without a factory, CreateProcess returns null.
 */
#include "hostlib/effect_type.h"

#include <algorithm>
#include <new>

#include "hostlib/effect_process.h"

CEffectType::CEffectType(OSType typeId, OSType productId, uint32_t category)
    : TypeId(typeId), ProductId(productId), Category(category) {}

void CEffectType::DefineStemFormats(int32_t input, int32_t output, int32_t flags) {
  InputFormat = input;
  OutputFormat = output;
  StemFlags = flags;
}

CEffectProcess* CEffectType::CreateProcess() const { return Factory ? Factory() : nullptr; }

// "Long\nLg" gives "Long". Without a '\n', find returns npos and substr yields the whole text.
std::string CEffectType::GetFirstName() const { return Names.substr(0, Names.find('\n')); }

bool CEffectType::HasProperty(int32_t property) const {
  return std::find(Properties.begin(), Properties.end(), property) != Properties.end();
}
