#include "ManualView.h"

namespace qarv::manual
{
namespace
{
constexpr int contentsTop = 64;
constexpr int topLevelPitch = 36;
constexpr int entryPitch = 28;
constexpr int headingMargin = 24;  // a heading chosen in the contents sits this far below the top
constexpr int currentSlack = 40;   // a heading this close below the top already counts as current
constexpr int pageOverlap = 60;    // successive pages overlap by this much
constexpr juce::uint8 overlayAlpha = 251;
} // namespace

ManualView::ManualView(std::map<juce::String, juce::String> documents,
                       std::function<juce::Image(const juce::String&)> loadImage, Theme t,
                       const juce::String& systemLanguage)
    : theme(t), docs(std::move(documents)), page(t, std::move(loadImage))
{
    viewport.setViewedComponent(&page, false);
    viewport.setScrollBarsShown(true, false);
    addAndMakeVisible(viewport);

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

ManualView::~ManualView() = default;

void ManualView::setLanguage(const juce::String& lang)
{
    language = docs.count(lang) != 0 ? lang : juce::String("en");
    enButton.setToggleState(language == "en", juce::dontSendNotification);
    esButton.setToggleState(language == "es", juce::dontSendNotification);

    const auto text = docs.count(language) != 0 ? docs[language] : juce::String();
    page.blocks = parseMarkdown(text);
    page.layout(page.getWidth());

    contents.clear();
    for (size_t i = 0; i < page.blocks.size(); ++i)
    {
        const auto& block = page.blocks[i];
        if (block.type == MarkdownBlock::Heading1 || block.type == MarkdownBlock::Heading2)
            contents.push_back({plainText(block.spans), i, block.type == MarkdownBlock::Heading1});
    }

    resized();
    viewport.setViewPosition(0, 0);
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
    layoutContents();
}

void ManualView::layoutContents()
{
    contentsRects.assign(contents.size(), {});
    int y = contentsTop;
    for (size_t k = 0; k < contents.size(); ++k)
    {
        contentsRects[k] = {0, y - 2, contentsWidth, entryPitch};
        y += contents[k].topLevel ? topLevelPitch : entryPitch;
    }
}

size_t ManualView::currentEntry() const
{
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
    g.setColour(theme.panel);
    g.fillRect(0, 0, cw, h);

    // The entries stand where layoutContents put them (on every resize and language change).
    const size_t current = currentEntry();
    for (size_t k = 0; k < contents.size() && k < contentsRects.size(); ++k)
    {
        const auto& entry = contents[k];
        const bool isCurrent = k == current;
        g.setColour(isCurrent ? theme.accent : entry.topLevel ? theme.text : theme.textDim);
        g.setFont(juce::Font(entry.topLevel ? 16.0f : 14.0f,
                             entry.topLevel || isCurrent ? juce::Font::bold : juce::Font::plain));
        g.drawFittedText(entry.title, 18, contentsRects[k].getY() + 2, 200, 26,
                         juce::Justification::centredLeft, 1);
    }
}

void ManualView::scrollTo(int y)
{
    viewport.setViewPosition(0, y);
    repaint();
}

void ManualView::mouseDown(const juce::MouseEvent& e)
{
    const auto position = e.getEventRelativeTo(this).getPosition();
    for (size_t k = 0; k < contentsRects.size() && k < contents.size(); ++k)
    {
        if (!contentsRects[k].contains(position))
            continue;
        const auto index = contents[k].blockIndex;
        const int top = index < page.blockY.size() ? static_cast<int>(page.blockY[index]) : 0;
        scrollTo(juce::jmax(top - headingMargin, 0));
        return;
    }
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

bool ManualView::viewportUses(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const auto mods = e.mods;
    if (mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown())
        return false;
    // The page scrolls only vertically, and only when it is taller than the view.
    return wheel.deltaY != 0.0f && viewport.getVerticalScrollBar().isVisible();
}

void ManualView::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (!viewportUses(e, wheel))
        return;
    viewport.mouseWheelMove(e.getEventRelativeTo(&viewport), wheel);
    repaint();
}

} // namespace qarv::manual
