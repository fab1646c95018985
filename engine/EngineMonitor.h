#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "engine/voice/VoiceSnapshot.h"

namespace tesk
{
constexpr int kScopeSize = 4096;

// What the editor shows of the live sound. The audio thread writes, the message thread reads,
// neither waits. The levels may come from two different blocks, which a display does not mind.
struct EngineMonitor
{
    std::array<std::atomic<float>, 3> oscLevel {};
    std::atomic<float> glassLevel { 0.0f };
    std::atomic<float> glassPosition { 0.3f };
    std::atomic<float> cutoffNorm { 1.0f };
    std::array<std::atomic<std::int32_t>, 3> oscUnison { { { 1 }, { 1 }, { 1 } } };
    std::atomic<bool> anyEffectOn { false };

    // Triple buffer: the writer fills snapshots[writerIndex], the reader holds
    // snapshots[readerIndex], and middleIndex names the third slot, with kFresh set while it holds
    // a snapshot the reader has not taken.
    static constexpr std::uint8_t kFresh = 4;
    std::array<VoiceSnapshot, 3> snapshots {};
    std::atomic<std::uint8_t> writerIndex { 0 };
    std::atomic<std::uint8_t> readerIndex { 2 };
    std::atomic<std::uint8_t> middleIndex { 1 };

    // Mono scope ring filled by the processor's block callback; sample k lives at k mod kScopeSize.
    // A seqlock: scopeWriting announces the end of the block about to be written before any sample
    // of it lands, scopeCount publishes it after. Each sample is a release store read by an acquire
    // load (plain moves on x86), so a reader that sees one new sample also sees the announcement.
    std::array<std::atomic<float>, kScopeSize> scope {};
    std::atomic<std::uint64_t> scopeWriting { 0 };
    std::atomic<std::uint64_t> scopeCount { 0 };

    // Audio thread: appends the mono mix of one block.
    void writeScope (const float* left, const float* right, int numSamples) noexcept
    {
        auto count = scopeCount.load (std::memory_order_relaxed);
        scopeWriting.store (count + static_cast<std::uint64_t> (numSamples > 0 ? numSamples : 0), std::memory_order_relaxed);

        for (int i = 0; i < numSamples; ++i, ++count)
            scope[static_cast<size_t> (count % static_cast<std::uint64_t> (kScopeSize))].store ((left[i] + right[i]) * 0.5f, std::memory_order_release);

        scopeCount.store (count, std::memory_order_release);
    }

    // Any thread but the writer: the newest kScopeSize samples, oldest first. False, with dest
    // holding whatever was read, when fewer were ever written or the writer touched the ring while
    // it was copied.
    bool copyScope (std::array<float, kScopeSize>& dest) const noexcept
    {
        constexpr auto size = static_cast<std::uint64_t> (kScopeSize);
        const auto count = scopeCount.load (std::memory_order_acquire);
        if (count < size)
            return false;

        for (std::uint64_t k = 0; k < size; ++k)
            dest[static_cast<size_t> (k)] = scope[static_cast<size_t> ((count - size + k) % size)].load (std::memory_order_acquire);

        return scopeWriting.load (std::memory_order_relaxed) == count;
    }

    std::atomic<float> peak { 0.0f };
    std::atomic<std::int32_t> arpStep { -1 };
    std::uint64_t snapshotCounter = 0; // audio thread only

    // Message thread: the newest published snapshot, or the one already held when nothing new came.
    const VoiceSnapshot& readSnapshot() noexcept
    {
        if ((middleIndex.load (std::memory_order_acquire) & kFresh) != 0)
        {
            const auto held = readerIndex.load (std::memory_order_relaxed);
            readerIndex.store (static_cast<std::uint8_t> (middleIndex.exchange (held) & 3u), std::memory_order_relaxed);
        }

        return snapshots[readerIndex.load (std::memory_order_relaxed)];
    }

    // Audio thread: the slot to fill, then hand it over.
    VoiceSnapshot& writeSlot() noexcept { return snapshots[writerIndex.load (std::memory_order_relaxed)]; }

    void publishSnapshot() noexcept
    {
        const auto written = writerIndex.load (std::memory_order_relaxed);
        const auto old = middleIndex.exchange (static_cast<std::uint8_t> (written | kFresh));
        writerIndex.store (static_cast<std::uint8_t> (old & 3u), std::memory_order_relaxed);
    }
};
} // namespace tesk
