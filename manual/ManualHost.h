#pragma once

#include "ManualTheme.h"
#include "ManualView.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace qarv::manual
{

// Opens the manual overlay over a component and closes it again safely: a close asked for by the
// view itself ("×", Escape) is carried out later, from the message loop, never while the view
// is still handling its click or key. Message thread only.
class ManualHost
{
public:
    ManualHost();
    ~ManualHost();

    // Opens a new view covering the parent and gives it the keyboard focus; nothing when a
    // view is open already.
    void open(juce::Component& parent, const Theme& theme);
    // Destroys the open view (if any), then reports the close.
    void close();

    bool isOpen() const { return view != nullptr; }
    ManualView* getView() const { return view.get(); }

    // Called with true after opening and with false after closing, when set.
    std::function<void(bool)> onOpenChanged;

private:
    std::unique_ptr<ManualView> view;
    // Deferred closes hold a weak reference to this and do nothing once the host is gone.
    std::shared_ptr<bool> alive;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ManualHost)
};

} // namespace qarv::manual
