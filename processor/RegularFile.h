#pragma once

#include <juce_core/juce_core.h>

namespace qarv::zoxt
{

// True when the path names an ordinary file. A FIFO, a socket or a device also "exists as a
// file" to the framework, but opening one can block the reader for ever, and reading a device
// may never end; every reader of user-chosen files checks with this first.
bool isRegularFile(const juce::File& file);

} // namespace qarv::zoxt
