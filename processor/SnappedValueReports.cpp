#include "processor/SnappedValueReports.h"

#include <algorithm>

namespace tesk
{
namespace
{
// Soon enough that a host reading back its own write a moment later reads the step.
constexpr int kReportIntervalMs = 20;
} // namespace

SnappedValueReports::SnappedValueReports (juce::AudioProcessor& processor)
{
    // Only a plug-in has a host that keeps copies; the application and the processors made
    // directly (Anneal's search copy, tests) are left alone.
    const auto type = processor.wrapperType;
    if (type == juce::AudioProcessor::wrapperType_Undefined || type == juce::AudioProcessor::wrapperType_Standalone)
        return;

    for (auto* parameter : processor.getParameters())
        if (parameter->isDiscrete())
            parameters.push_back (parameter);

    due = std::make_unique<std::atomic<bool>[]> (parameters.size());

    for (size_t i = 0; i < parameters.size(); ++i)
    {
        due[i].store (false);
        parameters[i]->addListener (this);
    }

    // JUCE's message thread, which in a plug-in need not be the thread that made the processor.
    startTimer (kReportIntervalMs);
}

SnappedValueReports::~SnappedValueReports()
{
    stopTimer();

    for (auto* parameter : parameters)
        parameter->removeListener (this);
}

void SnappedValueReports::parameterValueChanged (int parameterIndex, float newValue)
{
    const auto found = std::lower_bound (parameters.begin(), parameters.end(), parameterIndex,
                                         [] (const juce::AudioProcessorParameter* p, int index)
                                         { return p->getParameterIndex() < index; });

    if (found == parameters.end() || (*found)->getParameterIndex() != parameterIndex || newValue == (*found)->getValue())
        return;

    due[static_cast<size_t> (found - parameters.begin())].store (true, std::memory_order_release);
    anyDue.store (true, std::memory_order_release);
}

void SnappedValueReports::reportNow()
{
    if (! anyDue.exchange (false, std::memory_order_acq_rel))
        return;

    // Only heard, not written again: a newer write on another thread must not be undone here.
    for (size_t i = 0; i < parameters.size(); ++i)
        if (due[i].exchange (false, std::memory_order_acq_rel))
            parameters[i]->sendValueChangedMessageToListeners (parameters[i]->getValue());
}
} // namespace tesk
