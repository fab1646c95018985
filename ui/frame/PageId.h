#pragma once

namespace tesk::ui::frame
{
// The editor's pages in rail order.
enum class PageId
{
    Play,
    Voice,
    Source,
    Filter,
    Drive,
    Effects,
    Output,
    Motion
};

inline constexpr int kPageCount = 8;
} // namespace tesk::ui::frame
