/*
 * Turns a run of steps into value changes on one parameter, enclosed in a single host change
 * gesture. step() works out the target, opens the gesture if none is open, then sends the value;
 * the timer, flush() or a change of parameter closes it. The hook and the host may call back in,
 * so callDepth is raised around those calls, an end requested meanwhile waits in endPending, and
 * step() checks the state again before going on.
 */
#include "pavra3/ui/GestureCoalescer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace pavra3::ui
{
namespace
{
constexpr int kTimerPeriodMs = 60;

// Counts a call out of the state (a callback or the host) for as long as it runs.
struct CallOut
{
    explicit CallOut (int& depthToRaise) : depth (depthToRaise) { ++depth; }
    ~CallOut() { --depth; }
    CallOut (const CallOut&) = delete;
    CallOut& operator= (const CallOut&) = delete;
    int& depth;
};
} // namespace

GestureCoalescer::GestureCoalescer() : state (std::make_shared<State>()) {}

GestureCoalescer::~GestureCoalescer()
{
    // Bars further steps before closing. If the handle is destroyed inside a call made by step(),
    // the end stays pending and step() closes the gesture through its own reference.
    state->enabled = false;
    state->endGesture();
}

void GestureCoalescer::setParameter (juce::RangedAudioParameter* parameter)
{
    if (parameter == state->parameter)
        return;

    // gestureParameter still names the old parameter, so the end goes to the one that got the
    // begin.
    state->parameter = parameter;
    state->endGesture();
}

void GestureCoalescer::setCallback (std::function<void()> beforeGesture)
{
    state->beforeGesture = std::move (beforeGesture);
}

void GestureCoalescer::flush()
{
    const auto keep = state;
    keep->endGesture();
}

void GestureCoalescer::touch()
{
    auto& s = *state;
    if (! s.enabled || ! s.gestureOpen || s.endPending)
        return;

    s.lastChangeMs = juce::Time::getMillisecondCounter();
    if (! s.isTimerRunning())
        s.startTimer (kTimerPeriodMs);
}

void GestureCoalescer::step (int steps, const StepSpec& spec, bool fine)
{
    const auto keep = state; // this handle may go during a call out; the state may not
    auto& s = *keep;

    auto* const p = s.parameter;
    if (p == nullptr || steps == 0 || ! s.enabled || s.callDepth != 0)
        return;

    const auto direction = steps > 0 ? 1 : -1;
    const auto& range = p->getNormalisableRange();
    auto v = (double) range.snapToLegalValue (range.convertFrom0to1 (std::clamp (p->getValue(), 0.0f, 1.0f)));

    for (int i = 0; i < std::abs (steps); ++i)
    {
        if (spec.mode != StepSpec::kNormalisedGrid)
        {
            v = applyStepSpec (v, direction, spec, fine, range.start, range.end);
            continue;
        }

        const auto stepSize = fine ? spec.fineStep : spec.coarseStep;
        if (stepSize <= 0.0)
            break;

        // The grid lies in normalised space, whatever the range's skew. On a linear range of 0 to
        // 200 with a step of 0.05, a value of 100 is 0.5, or grid index 10; index 11 gives 0.55,
        // which is 110.
        const auto n = (double) range.convertTo0to1 (range.snapToLegalValue ((float) v));
        const auto g = std::clamp (stepOnGrid (n / stepSize, direction) * stepSize, 0.0, 1.0);
        v = (double) range.snapToLegalValue (range.convertFrom0to1 ((float) g));
    }

    if (s.parameter != p || ! std::isfinite ((float) v))
        return;

    const auto target = range.convertTo0to1 (range.snapToLegalValue ((float) v));
    if (! s.enabled || s.callDepth != 0 || s.endPending)
        return;

    if (! s.gestureOpen)
    {
        if (s.beforeGesture)
        {
            // A flush inside the hook has no gesture to close, and finishPendingEnd clears
            // endPending, so the changed generation is what shows that this step was cancelled.
            const auto generationBefore = s.generation;
            {
                const auto hook = s.beforeGesture;
                const CallOut out (s.callDepth);
                hook();
            }
            s.finishPendingEnd();
            if (! s.enabled || s.parameter != p || s.endPending || s.generation != generationBefore)
                return;
        }

        // Set before the host is called, so an end requested inside beginChangeGesture finds a
        // gesture to close afterwards.
        s.gestureParameter = p;
        s.gestureOpen = true;
        {
            const CallOut out (s.callDepth);
            p->beginChangeGesture();
        }
        s.finishPendingEnd();
        if (! s.enabled || ! s.gestureOpen || s.gestureParameter != p || s.parameter != p)
            return;
    }

    if (s.enabled && s.gestureOpen && ! s.endPending)
    {
        s.lastChangeMs = juce::Time::getMillisecondCounter();
        if (! s.isTimerRunning())
            s.startTimer (kTimerPeriodMs);
    }

    if (s.gestureParameter == p)
    {
        {
            const CallOut out (s.callDepth);
            p->setValueNotifyingHost (target);
        }
        s.finishPendingEnd();
    }
}

GestureCoalescer::State::~State()
{
    stopTimer();
}

void GestureCoalescer::State::timerCallback()
{
    const auto keep = shared_from_this();
    // A lone step at 0 ms survives the tick at about 360 ms and ends at about 420. The unsigned
    // difference stays right when the counter wraps.
    if (juce::Time::getMillisecondCounter() - lastChangeMs >= idleMs)
        endGesture();
}

void GestureCoalescer::State::endGesture()
{
    stopTimer();
    ++generation;
    endPending = true;

    if (callDepth != 0)
        return; // ended by finishPendingEnd once the call out returns

    endPending = false;
    closeOpenGesture();
}

void GestureCoalescer::State::finishPendingEnd()
{
    if (! endPending || callDepth != 0)
        return;

    endPending = false;
    closeOpenGesture();
}

void GestureCoalescer::State::closeOpenGesture()
{
    if (! gestureOpen)
        return;

    auto* const p = gestureParameter;
    // Cleared before the host call, so an end requested inside endChangeGesture cannot send a
    // second one.
    gestureParameter = nullptr;
    gestureOpen = false;
    {
        const CallOut out (callDepth);
        p->endChangeGesture();
    }
    endPending = false;
}
} // namespace pavra3::ui
