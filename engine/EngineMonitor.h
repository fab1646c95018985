#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace tesk
{
constexpr int kScopeSize = 4096;

// What the editor shows of the live sound. The audio thread writes, the message thread reads,
// neither waits.
struct EngineMonitor
{
    // Mono scope ring filled by the processor's block callback; sample k lives at k mod kScopeSize.
    std::array<float, kScopeSize> scope {};
    // Published with release order after the samples, so a reader that acquires it sees them.
    std::atomic<std::uint64_t> scopeCount { 0 };
};
} // namespace tesk
