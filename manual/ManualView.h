#pragma once

#include "ManualPage.h"
#include "ManualTheme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <vector>

namespace qarv::manual
{

// One line of the contents column: a chapter (top level) or a section heading of the page.
struct ContentsEntry
{
    juce::String title;
    size_t blockIndex = 0;
    bool topLevel = false;
};

// The manual overlay: a contents column on the left, the scrolling page on the right, and
// "EN", "ES" and "×" at the top right. Message thread only.
class ManualView : public juce::Component
{
public:
    static constexpr int contentsWidth = 230;

    // systemLanguage: the user's language code; the manual opens in Spanish when it is "es"
    // (any case) and there is a Spanish text, else in English.
    ManualView(std::map<juce::String, juce::String> docs,
               std::function<juce::Image(const juce::String&)> loadImage, Theme theme,
               const juce::String& systemLanguage);
    ~ManualView() override;

    void setLanguage(const juce::String& lang);

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint(juce::Graphics& g) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void resized() override;

    // The entry whose heading is the last one at or above 40 px below the top of the view.
    size_t currentEntry() const;
    void scrollTo(int y);

    // Fired by "×" and Escape; set by the host.
    std::function<void()> onClose;

    const juce::String& getLanguage() const { return language; }
    const std::vector<ContentsEntry>& getContents() const { return contents; }
    const std::vector<juce::Rectangle<int>>& getContentsRects() const { return contentsRects; }
    juce::Viewport& getViewport() { return viewport; }
    Page& getPage() { return page; }
    juce::TextButton& getEnButton() { return enButton; }
    juce::TextButton& getEsButton() { return esButton; }
    juce::TextButton& getCloseButton() { return closeButton; }

private:
    // The clickable rectangle of each contents entry and the y of its text.
    void layoutContents();
    // Whether the viewport scrolls with this wheel event. What it cannot use it hands to its
    // parent, this view, so forwarding that would bounce between the two for ever.
    bool viewportUses(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel);

    Theme theme;
    std::map<juce::String, juce::String> docs;
    juce::String language{"en"};
    juce::Viewport viewport;
    Page page;
    juce::TextButton enButton{"EN"}, esButton{"ES"}, closeButton{juce::String::fromUTF8("\xc3\x97")};
    std::vector<ContentsEntry> contents;
    std::vector<juce::Rectangle<int>> contentsRects;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ManualView)
};

} // namespace qarv::manual
