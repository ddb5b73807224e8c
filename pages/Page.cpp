/*
 * Shared page machinery: drawing section cards, finding a card's inner area, and the Page base
 * that owns its field boxes and other children and lists the cursor stops.
 */
#include "Page.h"
#include "Drawing.h"
#include "MorvaneProcessor.h"

namespace qarv::zoxt::ui
{

void drawSectionCaption(juce::Graphics& g, const std::vector<PageSection>& sections)
{
    for (const auto& section : sections)
        drawCard(g, section.area, section.caption);
}

juce::Rectangle<int> sectionInnerArea(juce::Rectangle<int> section, int verticalInset)
{
    // Rectangle's removeFrom* never take more than what is left.
    auto inner = section;
    // Example: a 200 x 100 section with inset 6 gives an inner area 180 wide and 100 - 28 - 12 =
    // 60 tall, starting 10 right and 34 down.
    inner.removeFromTop(28);
    inner.removeFromLeft(10);
    inner.removeFromRight(10);
    inner.removeFromTop(verticalInset);
    inner.removeFromBottom(verticalInset);
    return inner;
}

Page::Page(MorvaneProcessor& p) : processor(p) {}

Page::~Page()
{
    // The other children are cleared before the fields, the same order that member destruction
    // would give.
    owned.clear();
    fields.clear();
}

void Page::refresh()
{
    for (auto& field : fields)
        field->repaint();
    repaint();
}

void Page::selectOperator(int) {}

NumField* Page::addField(VField field, bool compact)
{
    fields.push_back(std::make_unique<NumField>(processor, std::move(field), compact));
    NumField* raw = fields.back().get();
    addAndMakeVisible(raw);
    return raw;
}

std::vector<NumField*> Page::cursorFields() const
{
    std::vector<NumField*> stops;
    for (const auto& field : fields)
        if (field->isVisible() && field->isUsed())
            stops.push_back(field.get());
    return stops;
}

void Page::clearFields()
{
    // Each field leaves the component tree before it is deleted.
    for (auto& field : fields)
        removeChildComponent(field.get());
    fields.clear();
}

} // namespace qarv::zoxt::ui
