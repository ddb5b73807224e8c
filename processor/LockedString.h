#pragma once

#include <juce_core/juce_core.h>

namespace qarv::zoxt
{

// A text shared between the message thread and host threads that call the state and program
// functions. Held only for the length of a copy.
class LockedString
{
public:
    LockedString() = default;
    explicit LockedString(const juce::String& text) : value(text) {}

    void set(const juce::String& text)
    {
        const juce::SpinLock::ScopedLockType hold(lock);
        value = text;
    }

    juce::String get() const
    {
        const juce::SpinLock::ScopedLockType hold(lock);
        return value;
    }

    juce::String value;
    mutable juce::SpinLock lock;
};

} // namespace qarv::zoxt
