#pragma once

#include "NumField.h"
#include "VField.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <utility>
#include <vector>

class MorvaneProcessor;

namespace qarv::zoxt::ui
{

// One rounded card of a page's background layout, with an optional caption.
struct PageSection
{
    juce::Rectangle<int> area;
    juce::String caption;
};

// Draws each section as a card (fill, outline and caption), in list order.
void drawSectionCaption(juce::Graphics& g, const std::vector<PageSection>& sections);

// Where a section's controls go: below the 28-unit caption band, 10 units in from the left and
// right and `verticalInset` from the top and bottom (6 on most pages), each step clamped at 0.
juce::Rectangle<int> sectionInnerArea(juce::Rectangle<int> section, int verticalInset = 6);

// The base of the editor's pages. A page owns the controls it creates: its voice-field boxes
// (the field list, in creation order, which also gives the front panel's cursor stops) and any
// other child made through add(). The editor talks to whichever page is shown through
// refresh() and selectOperator(). Message thread only.
class Page : public juce::Component
{
public:
    explicit Page(MorvaneProcessor& processor);
    ~Page() override;

    // The processor's state changed: re-read it and repaint. The default repaints every field
    // and then the page.
    virtual void refresh();
    // Operator op (0..7) was picked elsewhere. The default ignores it.
    virtual void selectOperator(int op);

    // Makes a voice-field box (compact: the caption-less table-cell form), owned by the page
    // and shown as its child.
    NumField* addField(VField field, bool compact);

    // Makes any other child from T's constructor arguments, owned by the page and shown.
    template <typename T, typename... Args>
    T* add(Args&&... args)
    {
        auto child = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = child.get();
        owned.push_back(std::move(child));
        addAndMakeVisible(raw);
        return raw;
    }

    // The cursor stops: the visible fields that the edit voice reads, in creation order.
    std::vector<NumField*> cursorFields() const;

    const std::vector<std::unique_ptr<NumField>>& getFields() const { return fields; }

protected:
    // Removes and deletes every field, for a page that rebuilds them (another operator).
    void clearFields();

    MorvaneProcessor& processor;

private:
    // Declared before `owned`, so the other children go first when the page is destroyed.
    std::vector<std::unique_ptr<NumField>> fields;
    std::vector<std::unique_ptr<juce::Component>> owned;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Page)
};

} // namespace qarv::zoxt::ui
