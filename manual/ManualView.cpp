#include "ManualView.h"

namespace qarv::manual
{
namespace
{
constexpr int headingMargin = 24;  // a heading chosen in the contents sits this far below the top
constexpr int currentSlack = 40;   // a heading this close below the top already counts as current
constexpr int pageOverlap = 60;    // successive pages overlap by this much
constexpr juce::uint8 overlayAlpha = 251;
} // namespace

ManualView::ManualView(std::map<juce::String, juce::String> documents,
                       std::function<juce::Image(const juce::String&)> loadImage, Theme t,
                       const juce::String& systemLanguage)
    : theme(t), docs(std::move(documents)), page(t, std::move(loadImage)), contentsList(t)
{
    viewport.setViewedComponent(&page, false);
    viewport.setScrollBarsShown(true, false);
    // The keys stay with the view after a click in the page: the viewport's own page keys
    // would move without the overlap.
    viewport.setWantsKeyboardFocus(false);
    viewport.onMoved = [this] { showCurrentEntry(); };
    addAndMakeVisible(viewport);

    contentsViewport.setViewedComponent(&contentsList, false);
    contentsViewport.setScrollBarsShown(true, false);
    contentsViewport.setWantsKeyboardFocus(false);
    addAndMakeVisible(contentsViewport);

    for (auto* button : {&enButton, &esButton, &closeButton})
    {
        button->setColour(juce::TextButton::buttonColourId, theme.panel);
        button->setColour(juce::TextButton::buttonOnColourId, theme.accent);
        button->setColour(juce::TextButton::textColourOffId, theme.text);
        button->setColour(juce::TextButton::textColourOnId, theme.background);
        // Keys stay with the view: Escape closes and Space pages even after a click.
        button->setWantsKeyboardFocus(false);
        addAndMakeVisible(*button);
    }
    enButton.onClick = [this] { setLanguage("en"); };
    esButton.onClick = [this] { setLanguage("es"); };
    closeButton.onClick = [this] {
        if (onClose)
            onClose();
    };

    setWantsKeyboardFocus(true);
    setLanguage(systemLanguage.startsWithIgnoreCase("es") && docs.count("es") != 0 ? "es" : "en");
}

ManualView::~ManualView()
{
    // The page and the list go before the viewport: nothing may report to them meanwhile.
    viewport.onMoved = nullptr;
}

void ManualView::setLanguage(const juce::String& lang)
{
    language = docs.count(lang) != 0 ? lang : juce::String("en");
    enButton.setToggleState(language == "en", juce::dontSendNotification);
    esButton.setToggleState(language == "es", juce::dontSendNotification);

    const auto text = docs.count(language) != 0 ? docs[language] : juce::String();
    page.blocks = parseMarkdown(text);
    page.layout(page.getWidth());

    std::vector<ContentsEntry> contents;
    for (size_t i = 0; i < page.blocks.size(); ++i)
    {
        const auto& block = page.blocks[i];
        if (block.type == MarkdownBlock::Heading1 || block.type == MarkdownBlock::Heading2)
            contents.push_back({plainText(block.spans), i, block.type == MarkdownBlock::Heading1});
    }
    contentsList.setEntries(std::move(contents));

    resized();
    viewport.setViewPosition(0, 0);
    contentsViewport.setViewPosition(0, 0);
    showCurrentEntry();
    repaint();
}

void ManualView::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    closeButton.setBounds(w - 46, 12, 34, 30);
    esButton.setBounds(closeButton.getX() - 52, 12, 46, 30);
    enButton.setBounds(esButton.getX() - 50, 12, 46, 30);

    const int cw = juce::jmin(w, contentsWidth);
    viewport.setBounds(cw, 0, w - cw, juce::jmax(h, 0));
    page.layout(viewport.getMaximumVisibleWidth());
    // Laying out may have shown or hidden the scroll bar, which changes the width to fill.
    if (page.getWidth() != viewport.getMaximumVisibleWidth())
        page.layout(viewport.getMaximumVisibleWidth());

    // A column narrower than the rows cuts them at its edge; the list scrolls only vertically.
    contentsList.setSize(cw, contentsList.getHeight());
    contentsViewport.setBounds(0, 0, cw, juce::jmax(h, 0));
    // The headings moved with the new width.
    showCurrentEntry();
}

void ManualView::showCurrentEntry()
{
    contentsList.setCurrent(currentEntry());
}

size_t ManualView::currentEntry() const
{
    const auto& contents = contentsList.getEntries();
    const int limit = viewport.getViewPositionY() + currentSlack;
    size_t current = 0;
    for (size_t k = 0; k < contents.size(); ++k)
    {
        const auto index = contents[k].blockIndex;
        const int top = index < page.blockY.size() ? static_cast<int>(page.blockY[index]) : 0;
        if (top <= limit)
            current = k;
    }
    return current;
}

void ManualView::paint(juce::Graphics& g)
{
    const int h = getHeight();
    const int cw = juce::jmin(getWidth(), contentsWidth);
    g.fillAll(theme.background.withAlpha(overlayAlpha));
    // The contents column; its list draws the entries over it.
    g.setColour(theme.panel);
    g.fillRect(0, 0, cw, h);
}

void ManualView::scrollTo(int y)
{
    // The viewport reports the move, and the contents highlight follows.
    viewport.setViewPosition(0, y);
}

void ManualView::mouseDown(const juce::MouseEvent& e)
{
    // The list lets clicks through to here; where it is scrolled decides the entry.
    const auto position = e.getEventRelativeTo(this).getPosition();
    if (!contentsViewport.getBounds().contains(position))
        return;
    const int k = contentsList.entryAt(contentsList.getLocalPoint(this, position));
    const auto& contents = contentsList.getEntries();
    if (k < 0 || static_cast<size_t>(k) >= contents.size())
        return;
    const auto index = contents[static_cast<size_t>(k)].blockIndex;
    const int top = index < page.blockY.size() ? static_cast<int>(page.blockY[index]) : 0;
    scrollTo(juce::jmax(top - headingMargin, 0));
}

bool ManualView::keyPressed(const juce::KeyPress& key)
{
    if (key.getModifiers().isAnyModifierKeyDown())
        return false;
    const int code = key.getKeyCode();
    if (code == juce::KeyPress::escapeKey)
    {
        if (onClose)
            onClose();
        return true;
    }
    const int y = viewport.getViewPositionY();
    const int step = viewport.getHeight() - pageOverlap;
    if (code == juce::KeyPress::pageDownKey || code == juce::KeyPress::spaceKey)
    {
        scrollTo(y + step);
        return true;
    }
    if (code == juce::KeyPress::pageUpKey)
    {
        scrollTo(y - step);
        return true;
    }
    return false;
}

bool ManualView::viewportUses(juce::Viewport& port, const juce::MouseEvent& e,
                              const juce::MouseWheelDetails& wheel)
{
    const auto mods = e.mods;
    if (mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown())
        return false;
    // Both scroll only vertically, and only when their content is taller than they are.
    return wheel.deltaY != 0.0f && port.getVerticalScrollBar().isVisible();
}

void ManualView::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // Over a contents column too short for its entries the wheel scrolls the column; anywhere
    // else that reaches the view it scrolls the page.
    const auto position = e.getEventRelativeTo(this).getPosition();
    const bool overColumn = contentsViewport.getBounds().contains(position)
                            && contentsViewport.getVerticalScrollBar().isVisible();
    auto& port = overColumn ? contentsViewport : static_cast<juce::Viewport&>(viewport);
    if (viewportUses(port, e, wheel))
        port.mouseWheelMove(e.getEventRelativeTo(&port), wheel);
}

} // namespace qarv::manual
