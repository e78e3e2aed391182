// The lane types of the voice render: one float per voice, several voices side
// by side. `Lanes1` is one voice in plain floats (the one-voice loop). `Lanes4` holds four voices in SSE2 registers (every x86-64);
// `Lanes8` holds eight in AVX2 registers and exists only in the translation
// unit that is compiled for AVX2 (it defines KIVO_LANES_AVX2 and the target
// before including this header); the render chooses it at run time.
//
// Every operation is the same IEEE single operation per lane as the scalar
// code performs (no fused multiply-add, no reassociation), so a voice gives
// the same bits in any lane as alone. Comparisons give lane masks; Select
// picks per lane. Everything here has internal linkage, so that the AVX2
// translation unit's copies never stand in for the SSE2 ones.
#pragma once

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

namespace VoiceLanes {
namespace {

#define KIVO_LANE_INLINE [[gnu::always_inline]] inline

// ---- 1 lane: one voice, plain floats ----
// The one-voice loop runs the same module code as the lane loops with this
// type. Comparisons give a bool; the operations are the scalar ones.
struct Int1;
struct Mask1 {
  bool b;
};
struct Lanes1 {
  using Int = Int1;
  static constexpr int kLanes = 1;
  float v;

  KIVO_LANE_INLINE static Lanes1 Set(float x) { return {x}; }
  KIVO_LANE_INLINE static Lanes1 Load(const float* p) { return {p[0]}; }
  KIVO_LANE_INLINE void Store(float* p) const { p[0] = v; }
  KIVO_LANE_INLINE friend Lanes1 operator+(Lanes1 a, Lanes1 b) { return {a.v + b.v}; }
  KIVO_LANE_INLINE friend Lanes1 operator-(Lanes1 a, Lanes1 b) { return {a.v - b.v}; }
  KIVO_LANE_INLINE friend Lanes1 operator*(Lanes1 a, Lanes1 b) { return {a.v * b.v}; }
  KIVO_LANE_INLINE friend Mask1 Less(Lanes1 a, Lanes1 b) { return {a.v < b.v}; }
  KIVO_LANE_INLINE friend Mask1 Greater(Lanes1 a, Lanes1 b) { return {a.v > b.v}; }
  KIVO_LANE_INLINE friend Mask1 GreaterEqual(Lanes1 a, Lanes1 b) { return {a.v >= b.v}; }
  KIVO_LANE_INLINE friend Lanes1 Select(Mask1 mask, Lanes1 a, Lanes1 b) { return mask.b ? a : b; }
  KIVO_LANE_INLINE friend Lanes1 MaxOf(Lanes1 a, Lanes1 b) { return a.v > b.v ? a : b; }
  KIVO_LANE_INLINE friend Lanes1 MinOf(Lanes1 a, Lanes1 b) { return a.v < b.v ? a : b; }
};
KIVO_LANE_INLINE bool Any(Mask1 mask) { return mask.b; }
KIVO_LANE_INLINE bool All(Mask1 mask) { return mask.b; }
KIVO_LANE_INLINE Mask1 And(Mask1 a, Mask1 b) { return {a.b && b.b}; }

struct Int1 {
  uint32_t v;
  KIVO_LANE_INLINE static Int1 Set(uint32_t x) { return {x}; }
  KIVO_LANE_INLINE static Int1 Load(const uint32_t* p) { return {p[0]}; }
  KIVO_LANE_INLINE friend Int1 operator+(Int1 a, Int1 b) { return {a.v + b.v}; }
  KIVO_LANE_INLINE friend Int1 operator&(Int1 a, Int1 b) { return {a.v & b.v}; }
  KIVO_LANE_INLINE friend Int1 operator>>(Int1 a, int n) { return {a.v >> n}; }
  KIVO_LANE_INLINE friend Int1 operator<<(Int1 a, int n) { return {a.v << n}; }
  KIVO_LANE_INLINE friend Int1 operator*(Int1 a, Int1 b) { return {a.v * b.v}; }
  KIVO_LANE_INLINE friend Mask1 LessUnsigned(Int1 a, Int1 b) { return {a.v < b.v}; }
  KIVO_LANE_INLINE friend Lanes1 ToFloat(Int1 a) { return {static_cast<float>(static_cast<int32_t>(a.v))}; }
  KIVO_LANE_INLINE friend Lanes1 FromBits(Int1 a) { return {__builtin_bit_cast(float, a.v)}; }
};
KIVO_LANE_INLINE Int1 Bits(Lanes1 a) { return {__builtin_bit_cast(uint32_t, a.v)}; }
KIVO_LANE_INLINE Int1 RoundToInt(Lanes1 a) { return {static_cast<uint32_t>(_mm_cvtss_si32(_mm_set_ss(a.v)))}; }
// The entry of a 4096-segment shape table (see the lane types' ShapeIndex):
// one voice converts to 64 bits and clamps the integer, which keeps the
// conversion off the float clamp on the filters' feedback path.
KIVO_LANE_INLINE Int1 ShapeIndex(Lanes1 x) {
  int64_t i = _mm_cvtss_si64(_mm_set_ss(x.v)) + 2048;
  return {static_cast<uint32_t>(i < 0 ? 0 : (i > 4095 ? 4095 : i))};
}
// A segment read: x x slope + intercept of the pair at `entry`.
KIVO_LANE_INLINE Lanes1 ReadSegments(const float* table, Int1 entry, Lanes1 x) {
  const float* pair = table + 2 * static_cast<size_t>(entry.v);
  return {x.v * pair[0] + pair[1]};
}
inline const float* MakeTables(const float* const* table, Lanes1*) { return table[0]; }
// Four segment reads at one entry from four tables at fixed distances from
// `base` (in floats): out[i] from base + offset[i]. The spectrum layers read
// their paired tables this way, one address per lane for all four.
KIVO_LANE_INLINE void ReadSegmentQuad(const float* base, Int1 entry, Lanes1 x, const ptrdiff_t (&offset)[4],
                                      Lanes1 (&out)[4]) {
  const float* pair = base + 2 * static_cast<size_t>(entry.v);
  for (int i = 0; i < 4; ++i) out[i] = {x.v * pair[offset[i]] + pair[offset[i] + 1]};
}

// ---- 4 lanes, SSE2 ----
struct Int4;
struct Lanes4 {
  using Int = Int4;
  static constexpr int kLanes = 4;
  __m128 v;

  KIVO_LANE_INLINE static Lanes4 Set(float x) { return {_mm_set1_ps(x)}; }
  KIVO_LANE_INLINE static Lanes4 Load(const float* p) { return {_mm_loadu_ps(p)}; }
  KIVO_LANE_INLINE void Store(float* p) const { _mm_storeu_ps(p, v); }
  KIVO_LANE_INLINE friend Lanes4 operator+(Lanes4 a, Lanes4 b) { return {_mm_add_ps(a.v, b.v)}; }
  KIVO_LANE_INLINE friend Lanes4 operator-(Lanes4 a, Lanes4 b) { return {_mm_sub_ps(a.v, b.v)}; }
  KIVO_LANE_INLINE friend Lanes4 operator*(Lanes4 a, Lanes4 b) { return {_mm_mul_ps(a.v, b.v)}; }
  // a < b, a > b, a >= b per lane (false where either is NaN).
  KIVO_LANE_INLINE friend Lanes4 Less(Lanes4 a, Lanes4 b) { return {_mm_cmplt_ps(a.v, b.v)}; }
  KIVO_LANE_INLINE friend Lanes4 Greater(Lanes4 a, Lanes4 b) { return {_mm_cmpgt_ps(a.v, b.v)}; }
  KIVO_LANE_INLINE friend Lanes4 GreaterEqual(Lanes4 a, Lanes4 b) { return {_mm_cmpge_ps(a.v, b.v)}; }
  // mask ? a : b
  KIVO_LANE_INLINE friend Lanes4 Select(Lanes4 mask, Lanes4 a, Lanes4 b) {
    return {_mm_or_ps(_mm_and_ps(mask.v, a.v), _mm_andnot_ps(mask.v, b.v))};
  }
  // a > b ? a : b, and a < b ? a : b: b where either is NaN, as the
  // instructions (and the scalar comparisons they stand for) do.
  KIVO_LANE_INLINE friend Lanes4 MaxOf(Lanes4 a, Lanes4 b) { return {_mm_max_ps(a.v, b.v)}; }
  KIVO_LANE_INLINE friend Lanes4 MinOf(Lanes4 a, Lanes4 b) { return {_mm_min_ps(a.v, b.v)}; }
  KIVO_LANE_INLINE friend Lanes4 Or(Lanes4 a, Lanes4 b) { return {_mm_or_ps(a.v, b.v)}; }
  KIVO_LANE_INLINE friend Lanes4 And(Lanes4 a, Lanes4 b) { return {_mm_and_ps(a.v, b.v)}; }
  KIVO_LANE_INLINE friend bool Any(Lanes4 mask) { return _mm_movemask_ps(mask.v) != 0; }
  KIVO_LANE_INLINE friend bool All(Lanes4 mask) { return _mm_movemask_ps(mask.v) == 0xF; }
  // Lanes where the float's exponent is all ones (infinity or NaN).
  KIVO_LANE_INLINE friend Lanes4 NonFinite(Lanes4 a) {
    const __m128i e = _mm_set1_epi32(0x7F800000);
    return {_mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(_mm_castps_si128(a.v), e), e))};
  }
};

struct Int4 {
  __m128i v;
  KIVO_LANE_INLINE static Int4 Set(uint32_t x) { return {_mm_set1_epi32(static_cast<int>(x))}; }
  KIVO_LANE_INLINE static Int4 Load(const uint32_t* p) {
    return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))};
  }
  KIVO_LANE_INLINE void Store(uint32_t* p) const { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
  KIVO_LANE_INLINE friend Int4 operator+(Int4 a, Int4 b) { return {_mm_add_epi32(a.v, b.v)}; }
  KIVO_LANE_INLINE friend Int4 operator&(Int4 a, Int4 b) { return {_mm_and_si128(a.v, b.v)}; }
  KIVO_LANE_INLINE friend Int4 operator>>(Int4 a, int n) { return {_mm_srli_epi32(a.v, n)}; }
  KIVO_LANE_INLINE friend Int4 operator<<(Int4 a, int n) { return {_mm_slli_epi32(a.v, n)}; }
  // Low 32 bits of the product (SSE2 has no 32-bit multiply: two 32x32->64).
  KIVO_LANE_INLINE friend Int4 operator*(Int4 a, Int4 b) {
    __m128i even = _mm_mul_epu32(a.v, b.v);
    __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a.v, 32), _mm_srli_epi64(b.v, 32));
    return {_mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                               _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)))};
  }
  // a < b as unsigned 32-bit numbers, as a float lane mask.
  KIVO_LANE_INLINE friend Lanes4 LessUnsigned(Int4 a, Int4 b) {
    const __m128i bias = _mm_set1_epi32(static_cast<int>(0x80000000u));
    return {_mm_castsi128_ps(_mm_cmplt_epi32(_mm_xor_si128(a.v, bias), _mm_xor_si128(b.v, bias)))};
  }
  KIVO_LANE_INLINE friend Lanes4 ToFloat(Int4 a) { return {_mm_cvtepi32_ps(a.v)}; }
  KIVO_LANE_INLINE friend Lanes4 FromBits(Int4 a) { return {_mm_castsi128_ps(a.v)}; }
};

KIVO_LANE_INLINE Int4 Bits(Lanes4 a) { return {_mm_castps_si128(a.v)}; }
// Round to nearest under the render's rounding mode; NaN and values beyond
// the int32 range give INT32_MIN, as the scalar conversion does.
KIVO_LANE_INLINE Int4 RoundToInt(Lanes4 a) { return {_mm_cvtps_epi32(a.v)}; }

// Four segment reads x x slope + intercept, lane k from the (slope,
// intercept) pair at `pair[k]`.
KIVO_LANE_INLINE __m128 Pairs4(const float* const* pair, __m128 x) {
  __m128 p01 = _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(pair[0])),
                            reinterpret_cast<const __m64*>(pair[1]));
  __m128 p23 = _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(pair[2])),
                            reinterpret_cast<const __m64*>(pair[3]));
  __m128 slope = _mm_shuffle_ps(p01, p23, _MM_SHUFFLE(2, 0, 2, 0));
  __m128 intercept = _mm_shuffle_ps(p01, p23, _MM_SHUFFLE(3, 1, 3, 1));
  return _mm_add_ps(_mm_mul_ps(x, slope), intercept);
}

// One table per lane, for a block.
struct Tables4 {
  const float* P[4];
};
inline Tables4 MakeTables(const float* const* table, Lanes4*) { return {{table[0], table[1], table[2], table[3]}}; }

// Segment reads, lane k from `table[k]` at entry `entry` lane k.
KIVO_LANE_INLINE Lanes4 ReadSegments(const float* const* table, Int4 entry, Lanes4 x) {
  alignas(16) uint32_t e[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(e), entry.v);
  const float* pair[4];
  for (int k = 0; k < 4; ++k) pair[k] = table[k] + 2 * static_cast<size_t>(e[k]);
  return {Pairs4(pair, x.v)};
}
KIVO_LANE_INLINE Lanes4 ReadSegments(const Tables4& table, Int4 entry, Lanes4 x) {
  return ReadSegments(table.P, entry, x);
}
// The same from one table for every lane.
KIVO_LANE_INLINE Lanes4 ReadSegments(const float* table, Int4 entry, Lanes4 x) {
  const float* tables[4] = {table, table, table, table};
  return ReadSegments(tables, entry, x);
}
KIVO_LANE_INLINE void ReadSegmentQuad(const Tables4& base, Int4 entry, Lanes4 x, const ptrdiff_t (&offset)[4],
                                      Lanes4 (&out)[4]) {
  alignas(16) uint32_t e[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(e), entry.v);
  const float* lane[4];
  for (int k = 0; k < 4; ++k) lane[k] = base.P[k] + 2 * static_cast<size_t>(e[k]);
  for (int i = 0; i < 4; ++i) {
    const float* pair[4] = {lane[0] + offset[i], lane[1] + offset[i], lane[2] + offset[i], lane[3] + offset[i]};
    out[i] = {Pairs4(pair, x.v)};
  }
}

// Four segment reads from interleaved bands, whose entry holds the pairs of
// four tables side by side (8 floats: A-low, A-high, B-low, B-high): lane
// k's entry at `origin` + at[k] bytes. out by kind, A-high, A-low, B-high,
// B-low, as ReadSegmentQuad gives them. The spectrum layers read their
// part's interleaved sets so.
KIVO_LANE_INLINE void ReadInterleavedQuad(const float* origin, const uint32_t* at, Lanes4 x, Lanes4 (&out)[4]) {
  const float* q[4];
  for (int k = 0; k < 4; ++k) q[k] = reinterpret_cast<const float*>(reinterpret_cast<const char*>(origin) + at[k]);
  // Each lane's A pairs (h = 0), then its B pairs (h = 1), turned 4 x 4 into
  // the low slopes, low intercepts, high slopes and high intercepts.
  for (int h = 0; h < 2; ++h) {
    __m128 r0 = _mm_loadu_ps(q[0] + 4 * h), r1 = _mm_loadu_ps(q[1] + 4 * h);
    __m128 r2 = _mm_loadu_ps(q[2] + 4 * h), r3 = _mm_loadu_ps(q[3] + 4 * h);
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    out[2 * h] = {_mm_add_ps(_mm_mul_ps(x.v, r2), r3)};
    out[2 * h + 1] = {_mm_add_ps(_mm_mul_ps(x.v, r0), r1)};
  }
}

// Rows of `lanes` floats (one row per rendered sample, `rows` a multiple of
// 4) into one row per lane: out[k][j] = in[j][k]. Four by four, with SSE.
template <int kInLanes, int kOutFrames>
inline void TransposeLanes(const float (*in)[kInLanes], float (*out)[kOutFrames], int lanes, int rows) {
  for (int j = 0; j < rows; j += 4)
    for (int k = 0; k < lanes; k += 4) {
      __m128 r0 = _mm_loadu_ps(&in[j][k]), r1 = _mm_loadu_ps(&in[j + 1][k]);
      __m128 r2 = _mm_loadu_ps(&in[j + 2][k]), r3 = _mm_loadu_ps(&in[j + 3][k]);
      _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
      _mm_storeu_ps(&out[k][j], r0);
      _mm_storeu_ps(&out[k + 1][j], r1);
      _mm_storeu_ps(&out[k + 2][j], r2);
      _mm_storeu_ps(&out[k + 3][j], r3);
    }
}

#ifdef KIVO_LANES_AVX2
// ---- 8 lanes, AVX2 ----
struct Int8;
struct Lanes8 {
  using Int = Int8;
  static constexpr int kLanes = 8;
  __m256 v;

  KIVO_LANE_INLINE static Lanes8 Set(float x) { return {_mm256_set1_ps(x)}; }
  KIVO_LANE_INLINE static Lanes8 Load(const float* p) { return {_mm256_loadu_ps(p)}; }
  KIVO_LANE_INLINE void Store(float* p) const { _mm256_storeu_ps(p, v); }
  KIVO_LANE_INLINE friend Lanes8 operator+(Lanes8 a, Lanes8 b) { return {_mm256_add_ps(a.v, b.v)}; }
  KIVO_LANE_INLINE friend Lanes8 operator-(Lanes8 a, Lanes8 b) { return {_mm256_sub_ps(a.v, b.v)}; }
  KIVO_LANE_INLINE friend Lanes8 operator*(Lanes8 a, Lanes8 b) { return {_mm256_mul_ps(a.v, b.v)}; }
  KIVO_LANE_INLINE friend Lanes8 Less(Lanes8 a, Lanes8 b) { return {_mm256_cmp_ps(a.v, b.v, _CMP_LT_OQ)}; }
  KIVO_LANE_INLINE friend Lanes8 Greater(Lanes8 a, Lanes8 b) { return {_mm256_cmp_ps(a.v, b.v, _CMP_GT_OQ)}; }
  KIVO_LANE_INLINE friend Lanes8 GreaterEqual(Lanes8 a, Lanes8 b) {
    return {_mm256_cmp_ps(a.v, b.v, _CMP_GE_OQ)};
  }
  KIVO_LANE_INLINE friend Lanes8 Select(Lanes8 mask, Lanes8 a, Lanes8 b) {
    return {_mm256_blendv_ps(b.v, a.v, mask.v)};
  }
  KIVO_LANE_INLINE friend Lanes8 MaxOf(Lanes8 a, Lanes8 b) { return {_mm256_max_ps(a.v, b.v)}; }
  KIVO_LANE_INLINE friend Lanes8 MinOf(Lanes8 a, Lanes8 b) { return {_mm256_min_ps(a.v, b.v)}; }
  KIVO_LANE_INLINE friend Lanes8 Or(Lanes8 a, Lanes8 b) { return {_mm256_or_ps(a.v, b.v)}; }
  KIVO_LANE_INLINE friend Lanes8 And(Lanes8 a, Lanes8 b) { return {_mm256_and_ps(a.v, b.v)}; }
  KIVO_LANE_INLINE friend bool Any(Lanes8 mask) { return _mm256_movemask_ps(mask.v) != 0; }
  KIVO_LANE_INLINE friend bool All(Lanes8 mask) { return _mm256_movemask_ps(mask.v) == 0xFF; }
  KIVO_LANE_INLINE friend Lanes8 NonFinite(Lanes8 a) {
    const __m256i e = _mm256_set1_epi32(0x7F800000);
    return {_mm256_castsi256_ps(_mm256_cmpeq_epi32(_mm256_and_si256(_mm256_castps_si256(a.v), e), e))};
  }
};

struct Int8 {
  __m256i v;
  KIVO_LANE_INLINE static Int8 Set(uint32_t x) { return {_mm256_set1_epi32(static_cast<int>(x))}; }
  KIVO_LANE_INLINE static Int8 Load(const uint32_t* p) {
    return {_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))};
  }
  KIVO_LANE_INLINE void Store(uint32_t* p) const { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
  KIVO_LANE_INLINE friend Int8 operator+(Int8 a, Int8 b) { return {_mm256_add_epi32(a.v, b.v)}; }
  KIVO_LANE_INLINE friend Int8 operator&(Int8 a, Int8 b) { return {_mm256_and_si256(a.v, b.v)}; }
  KIVO_LANE_INLINE friend Int8 operator>>(Int8 a, int n) { return {_mm256_srli_epi32(a.v, n)}; }
  KIVO_LANE_INLINE friend Int8 operator<<(Int8 a, int n) { return {_mm256_slli_epi32(a.v, n)}; }
  KIVO_LANE_INLINE friend Int8 operator*(Int8 a, Int8 b) { return {_mm256_mullo_epi32(a.v, b.v)}; }
  KIVO_LANE_INLINE friend Lanes8 LessUnsigned(Int8 a, Int8 b) {
    const __m256i bias = _mm256_set1_epi32(static_cast<int>(0x80000000u));
    return {_mm256_castsi256_ps(_mm256_cmpgt_epi32(_mm256_xor_si256(b.v, bias), _mm256_xor_si256(a.v, bias)))};
  }
  KIVO_LANE_INLINE friend Lanes8 ToFloat(Int8 a) { return {_mm256_cvtepi32_ps(a.v)}; }
  KIVO_LANE_INLINE friend Lanes8 FromBits(Int8 a) { return {_mm256_castsi256_ps(a.v)}; }
};

KIVO_LANE_INLINE Int8 Bits(Lanes8 a) { return {_mm256_castps_si256(a.v)}; }
KIVO_LANE_INLINE Int8 RoundToInt(Lanes8 a) { return {_mm256_cvtps_epi32(a.v)}; }

KIVO_LANE_INLINE Lanes8 ReadSegments(const float* const* table, Int8 entry, Lanes8 x) {
  alignas(32) uint32_t e[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(e), entry.v);
  const float* pair[8];
  for (int k = 0; k < 8; ++k) pair[k] = table[k] + 2 * static_cast<size_t>(e[k]);
  __m128 lo = Pairs4(pair, _mm256_castps256_ps128(x.v));
  __m128 hi = Pairs4(pair + 4, _mm256_extractf128_ps(x.v, 1));
  return {_mm256_insertf128_ps(_mm256_castps128_ps256(lo), hi, 1)};
}
// One table per lane, for a block. (Hardware gathers measured slower than
// these loads on the machines at hand.)
struct Tables8 {
  const float* P[8];
};
inline Tables8 MakeTables(const float* const* table, Lanes8*) {
  Tables8 t;
  for (int k = 0; k < 8; ++k) t.P[k] = table[k];
  return t;
}
KIVO_LANE_INLINE Lanes8 ReadSegments(const Tables8& table, Int8 entry, Lanes8 x) {
  return ReadSegments(table.P, entry, x);
}
KIVO_LANE_INLINE Lanes8 ReadSegments(const float* table, Int8 entry, Lanes8 x) {
  const float* tables[8] = {table, table, table, table, table, table, table, table};
  return ReadSegments(tables, entry, x);
}
KIVO_LANE_INLINE void ReadSegmentQuad(const Tables8& base, Int8 entry, Lanes8 x, const ptrdiff_t (&offset)[4],
                                      Lanes8 (&out)[4]) {
  alignas(32) uint32_t e[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(e), entry.v);
  const float* lane[8];
  for (int k = 0; k < 8; ++k) lane[k] = base.P[k] + 2 * static_cast<size_t>(e[k]);
  // Lanes 0, 1, 4, 5 and 2, 3, 6, 7 side by side, so that one shuffle over
  // both halves puts the slopes (intercepts) of lanes 0-7 in order.
  const auto two = [](const float* a, const float* b) {
    return _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(a)),
                        reinterpret_cast<const __m64*>(b));
  };
  for (int i = 0; i < 4; ++i) {
    const ptrdiff_t o = offset[i];
    const __m256 p0145 =
        _mm256_insertf128_ps(_mm256_castps128_ps256(two(lane[0] + o, lane[1] + o)), two(lane[4] + o, lane[5] + o), 1);
    const __m256 p2367 =
        _mm256_insertf128_ps(_mm256_castps128_ps256(two(lane[2] + o, lane[3] + o)), two(lane[6] + o, lane[7] + o), 1);
    const __m256 slope = _mm256_shuffle_ps(p0145, p2367, _MM_SHUFFLE(2, 0, 2, 0));
    const __m256 intercept = _mm256_shuffle_ps(p0145, p2367, _MM_SHUFFLE(3, 1, 3, 1));
    out[i] = {_mm256_add_ps(_mm256_mul_ps(x.v, slope), intercept)};
  }
}
KIVO_LANE_INLINE void ReadInterleavedQuad(const float* origin, const uint32_t* at, Lanes8 x, Lanes8 (&out)[4]) {
  const float* q[8];
  for (int k = 0; k < 8; ++k) q[k] = reinterpret_cast<const float*>(reinterpret_cast<const char*>(origin) + at[k]);
  // Each lane's A pairs (h = 0), then its B pairs (h = 1): lane k's four
  // floats beside lane k + 4's, so that one 4 x 4 turn in both halves gives
  // the low slopes, low intercepts, high slopes and high intercepts of
  // lanes 0-7 in order.
  for (int h = 0; h < 2; ++h) {
    __m256 r[4];
    for (int k = 0; k < 4; ++k)
      r[k] = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(q[k] + 4 * h)), _mm_loadu_ps(q[k + 4] + 4 * h), 1);
    // Lanes 0, 1 (4, 5) and 2, 3 (6, 7): low pairs, high pairs, as doubles.
    const __m256d lows01 = _mm256_castps_pd(_mm256_unpacklo_ps(r[0], r[1]));
    const __m256d highs01 = _mm256_castps_pd(_mm256_unpackhi_ps(r[0], r[1]));
    const __m256d lows23 = _mm256_castps_pd(_mm256_unpacklo_ps(r[2], r[3]));
    const __m256d highs23 = _mm256_castps_pd(_mm256_unpackhi_ps(r[2], r[3]));
    const __m256 lowSlope = _mm256_castpd_ps(_mm256_unpacklo_pd(lows01, lows23));
    const __m256 lowIntercept = _mm256_castpd_ps(_mm256_unpackhi_pd(lows01, lows23));
    const __m256 highSlope = _mm256_castpd_ps(_mm256_unpacklo_pd(highs01, highs23));
    const __m256 highIntercept = _mm256_castpd_ps(_mm256_unpackhi_pd(highs01, highs23));
    out[2 * h] = {_mm256_add_ps(_mm256_mul_ps(x.v, highSlope), highIntercept)};
    out[2 * h + 1] = {_mm256_add_ps(_mm256_mul_ps(x.v, lowSlope), lowIntercept)};
  }
}
#endif

// Entry of a 4096-segment shape table: round(x) + 2048 clamped to 0..4095.
// Clamping x to -2048..2047 first gives the same entry for every input (NaN
// reads -2048, entry 0) and keeps the conversion in range.
template <class V>
KIVO_LANE_INLINE typename V::Int ShapeIndex(V x) {
  V clamped = MinOf(MaxOf(x, V::Set(-2048.0f)), V::Set(2047.0f));
  return RoundToInt(clamped) + V::Int::Set(2048);
}

}  // namespace
}  // namespace VoiceLanes
