#pragma once

#include <atomic>

namespace tesk
{
// Whether a kernel may take its eight-float (AVX2) form. The build targets plain x86-64, so wide
// kernels live in functions marked TESK_WIDE and are chosen at run time. They never use fused
// multiply-add: lane for lane they do the narrow form's operations, so both render the same bits
// and a render does not depend on the machine it runs on. Tests turn the wide forms off to
// compare the two.
#define TESK_WIDE [[gnu::target ("avx2")]]

namespace wideLanes
{
inline std::atomic<bool> allowedFlag { true };

// Read once at start-up, so that the audio thread never meets a guarded first use.
inline const bool hasAvx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") != 0;
}();

inline bool supported() noexcept { return hasAvx2; }

// Read where a kernel is chosen (once per block or sub-block, not per sample).
inline bool available() noexcept
{
    return supported() && allowedFlag.load (std::memory_order_relaxed);
}

// For tests: the narrow forms everywhere while false.
inline void setAllowed (bool allowed) noexcept { allowedFlag.store (allowed, std::memory_order_relaxed); }
} // namespace wideLanes
} // namespace tesk
