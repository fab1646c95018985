/*
 * Turns a run of drag values into begin, set and end calls on a parameter. step() opens the
 * gesture when none is open, and end(), the destructor and a change of parameter all finish it
 * through close(). step(), end() and the destructor first copy the shared pointer, so the state
 * stays valid while host callbacks run.
 */
#include "ui/glass/PointerGesture.h"

#include <cmath>

namespace tesk::ui
{
namespace
{
using State = PointerGesture::State;

// Counts a host call for as long as it runs.
struct HostCall
{
    explicit HostCall (State& s) : state (s) { ++state.depth; }
    ~HostCall() { --state.depth; }
    HostCall (const HostCall&) = delete;
    HostCall& operator= (const HostCall&) = delete;
    State& state;
};

void close (State& s)
{
    s.closing = true;
    if (s.depth != 0)
        return;

    s.closing = false;
    if (! s.open)
        return;

    auto* const p = s.parameter;
    s.open = false;
    s.parameter = nullptr;
    if (p != nullptr)
    {
        const HostCall call (s);
        p->endChangeGesture();
    }
}
} // namespace

PointerGesture::PointerGesture() : state (std::make_shared<State>()) {}

PointerGesture::~PointerGesture()
{
    const auto keep = state;
    // Set before the close, so a step() still on the stack stops instead of sending its value.
    keep->disabled = true;
    close (*keep);
}

void PointerGesture::end()
{
    const auto keep = state;
    close (*keep);
}

void PointerGesture::step (juce::RangedAudioParameter& parameter, float value)
{
    const auto keep = state; // the owner may be destroyed by a host callback
    auto& s = *keep;

    // Values that arrive from inside a host call are dropped, and NaN and infinity never open a
    // gesture.
    if (s.disabled || s.depth != 0 || s.closing || ! std::isfinite (value))
        return;

    if (s.open && s.parameter != &parameter)
    {
        close (s);
        if (s.depth != 0 || s.disabled)
            return;
    }

    if (! s.open)
    {
        s.parameter = &parameter;
        s.open = true;
        {
            const HostCall call (s);
            parameter.beginChangeGesture();
        }
        if (s.closing)
        {
            close (s);
            return;
        }
        if (! s.open || s.parameter != &parameter || s.disabled)
            return;
    }

    {
        const HostCall call (s);
        parameter.setValueNotifyingHost (parameter.convertTo0to1 (value));
    }
    if (s.closing && s.depth == 0)
        close (s);
}
} // namespace tesk::ui
