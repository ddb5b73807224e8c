/*
 * Turns each parameter table row into one of three host parameter kinds. A row with a choice list
 * becomes a choice parameter, a row with fewer than one step becomes a continuous float, and any
 * other row becomes an integer. Every kind shows and parses its values through the row's own text
 * functions.
 */
#include "MorvaneProcessor.h"
#include "ParamTable.h"
#include "ParamText.h"

using qarv::zoxt::ParamSpec;

// One host parameter per table row, in table order. The text functions keep a pointer to their
// row, which lives until program exit.
juce::AudioProcessorValueTreeState::ParameterLayout MorvaneProcessor::createLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (const ParamSpec& row : qarv::zoxt::paramTable())
    {
        const ParamSpec* spec = &row;
        // Each parameter gets version hint 1, and its id string comes straight from the row.
        const juce::ParameterID id{row.id, 1};
        if (row.choices != nullptr)
        {
            layout.add(std::make_unique<juce::AudioParameterChoice>(
                id, row.name, qarv::zoxt::paramChoices(row), static_cast<int>(row.def),
                juce::String(),
                [spec](int index, int) {
                    // The chosen index goes to the shared text function as a float; for example,
                    // index 2 becomes 2.0f.
                    return qarv::zoxt::paramToText(*spec, static_cast<float>(index));
                },
                [spec](const juce::String& text) {
                    // The cast truncates toward zero, so a parsed 2.7 selects index 2.
                    return static_cast<int>(qarv::zoxt::paramFromText(*spec, text));
                }));
        }
        else if (row.steps < 1)
        {
            // An interval of 0 and a skew of 1 make the range continuous and linear between the
            // row's minimum and maximum.
            layout.add(std::make_unique<juce::AudioParameterFloat>(
                id, row.name, juce::NormalisableRange<float>(row.min, row.max, 0.0f, 1.0f), row.def,
                juce::String(), juce::AudioProcessorParameter::genericParameter,
                [spec](float value, int) { return qarv::zoxt::paramToText(*spec, value); },
                [spec](const juce::String& text) {
                    return qarv::zoxt::paramFromText(*spec, text);
                }));
        }
        else
        {
            // The minimum, maximum and default are truncated to integers.
            layout.add(std::make_unique<juce::AudioParameterInt>(
                id, row.name, static_cast<int>(row.min), static_cast<int>(row.max),
                static_cast<int>(row.def), juce::String(),
                [spec](int value, int) {
                    return qarv::zoxt::paramToText(*spec, static_cast<float>(value));
                },
                [spec](const juce::String& text) {
                    return static_cast<int>(qarv::zoxt::paramFromText(*spec, text));
                }));
        }
    }
    return layout;
}
