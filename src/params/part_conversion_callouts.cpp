// Operations the part parameter conversion calls that belong to the voice
// allocation and the display texts (the modulation matrix's are in
// mod_routes.cpp, the 8D assignments' in controller_assignments.cpp).
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "engine/engine.h"
#include "engine/master_record.h"
#include "engine/part_record.h"
#include "params/pi_base.h"
#include "platform/numeric.h"
#include "programs/program.h"

namespace {

struct SyncNote {
  const char* Text;
  int32_t Ticks;
};

// Note lengths in sequencer ticks (96 per quarter note).
constexpr SyncNote kSyncNotes[24] = {
    {"1/32t  ", 8},   {"1/32   ", 12},  {"1/32-  ", 18},  {"1/16t  ", 16},  {"1/16   ", 24},   {"1/16-  ", 36},
    {"1/8t   ", 32},  {"1/8    ", 48},  {"1/8-   ", 72},  {"1/4t   ", 64},  {"1/4    ", 96},   {"1/4-   ", 144},
    {"1/2t   ", 128}, {"1/2    ", 192}, {"1/2-   ", 288}, {"1/1t   ", 256}, {"1/1    ", 384},  {"1/1-   ", 576},
    {"2/1t   ", 512}, {"2/1    ", 768}, {"2/1-   ", 1152}, {"4/1t   ", 1024}, {"4/1    ", 1536}, {"4/1-   ", 2304},
};
constexpr int32_t kDefaultSyncNote = 4;  // "1/16"

}  // namespace

// The engine divides the voices by the parts' voice counts: sounding voices
// stay with their parts, so a change of one part's count never cuts another
// part's notes (CEngine::DivideVoices).
void CPIBase::AllocateVoices() {
  if (Engine != nullptr) Engine->DivideVoices();
}

CEngineData& CPIBase::PartData(int32_t part) const {
  return PreparedRows[part] != nullptr ? *PreparedRows[part] : Engine->Data;
}

const float* CPIBase::PartValues(int32_t part) const {
  return PreparedValues[part] != nullptr ? PreparedValues[part] : Program->GetPartProgram(part)->Values;
}

void CPIBase::BeginPreparedLoad(int32_t part, CEngineData* rows, float* values) {
  if (part < 0 || part >= kEngineParts || rows == nullptr || values == nullptr) return;
  PreparedRows[part] = rows;
  PreparedValues[part] = values;
  PendingVoiceUpdates[part] = 0;
}

void CPIBase::FinishPreparedLoad(int32_t part) {
  if (!IsPreparedLoad(part)) return;
  PreparedRows[part] = nullptr;
  PreparedValues[part] = nullptr;
  // The updates of the part's voices the conversions asked for, now on the
  // voices the part owns. Each writes fixed values, so their order does not
  // matter.
  const uint32_t updates = PendingVoiceUpdates[part];
  PendingVoiceUpdates[part] = 0;
  for (int32_t k = 0; k < 4; ++k) {
    if (updates & (kPendingLfo << k)) ResetPartLFO(part, PartId::kLfo1Sync + k * PartId::kLfoStride, 0);
    if (updates & (kPendingEnvelope << k)) ReleasePartEnvelope(part, PartId::kEnv1Trigger + k * PartId::kEgStride);
  }
  if (updates & kPendingFilter1) ResetPartFilter1(part);
  if (updates & kPendingFilter2) ResetPartFilter2(part);
  if (updates & kPendingFormant) ResetPartFormant(part);
}

int32_t CPIBase::FormatSyncNote(float y, char* text) const {
  const double index = static_cast<double>(y) + 0.4;
  int32_t n = kDefaultSyncNote;
  if (index >= 0.0 && index < 24.0) n = static_cast<int32_t>(index);
  if (text != nullptr) std::snprintf(text, 8, "%s", kSyncNotes[n].Text);
  return kSyncNotes[n].Ticks;
}
