#include "ParamControl.h"
#include "HelpBus.h"
#include "MorvaneProcessor.h"

#include <cmath>

namespace qarv::zoxt::ui
{

ParamControl::ParamControl(MorvaneProcessor& p, const juce::String& id,
                           const juce::String& labelText, const juce::String& helpText,
                           const juce::String& hint, int pollMs)
    : label(labelText), parameter(p.parameters.getParameter(id)), help(helpText), helpHint(hint)
{
    if (parameter != nullptr)
    {
        // What the attachment reports is drawn now; the poll then sees it as already shown.
        attachment = std::make_unique<juce::ParameterAttachment>(*parameter, [this](float) {
            shownValue = parameter->getValue();
            repaint();
        });
        attachment->sendInitialUpdate();
    }
    setRepaintsOnMouseActivity(true);
    startTimer(pollMs);
}

ParamControl::~ParamControl()
{
    // A control deleted in the middle of a drag still closes the host's gesture.
    endDragGesture();
    attachment.reset();
}

void ParamControl::beginDragGesture()
{
    if (!gestureOpen)
    {
        attachment->beginGesture();
        gestureOpen = true;
    }
}

void ParamControl::endDragGesture()
{
    if (gestureOpen && attachment != nullptr)
    {
        gestureOpen = false;
        attachment->endGesture();
    }
}

void ParamControl::setNormalised(float normalised, bool asGesturePart)
{
    const auto& range = parameter->getNormalisableRange();
    const float plain =
        range.snapToLegalValue(range.convertFrom0to1(juce::jlimit(0.0f, 1.0f, normalised)));
    if (asGesturePart)
        attachment->setValueAsPartOfGesture(plain);
    else
        attachment->setValueAsCompleteGesture(plain);
}

void ParamControl::flash()
{
    if (auto& bus = helpBus(); bus.lcd)
        bus.lcd(label, parameter->getCurrentValueAsText());
}

void ParamControl::mouseEnter(const juce::MouseEvent&)
{
    if (parameter == nullptr)
        return;
    showHelp(label + (help.isNotEmpty() ? ": " + help : juce::String()) + helpHint);
}

void ParamControl::mouseExit(const juce::MouseEvent&)
{
    showHelp({});
}

void ParamControl::timerCallback()
{
    if (parameter == nullptr)
        return;
    // Host automation and preset loads arrive here as well as through the attachment.
    const float x = parameter->getValue();
    if (std::abs(x - shownValue) > 1e-5f)
    {
        shownValue = x;
        repaint();
    }
}

} // namespace qarv::zoxt::ui
