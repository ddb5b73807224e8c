#pragma once

#include "ManualContents.h"
#include "ManualPage.h"
#include "ManualTheme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <vector>

namespace qarv::manual
{

// The manual overlay: a contents column on the left, the scrolling page on the right, and
// "EN", "ES" and "×" at the top right. The keys stay with the view whatever is clicked: its own
// page keys overlap, and the contents highlight follows every way of scrolling. Message thread
// only.
class ManualView : public juce::Component
{
public:
    static constexpr int contentsWidth = ContentsList::width;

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
    const std::vector<ContentsEntry>& getContents() const { return contentsList.getEntries(); }
    // Each entry's clickable row, in view coordinates while the column is not scrolled.
    const std::vector<juce::Rectangle<int>>& getContentsRects() const
    {
        return contentsList.getRows();
    }
    juce::Viewport& getViewport() { return viewport; }
    juce::Viewport& getContentsViewport() { return contentsViewport; }
    Page& getPage() { return page; }
    juce::TextButton& getEnButton() { return enButton; }
    juce::TextButton& getEsButton() { return esButton; }
    juce::TextButton& getCloseButton() { return closeButton; }

private:
    // A viewport that tells whenever its view moved, whatever moved it: the view's keys, the
    // wheel over the text, the scroll bar or a contents entry.
    struct PageViewport : juce::Viewport
    {
        std::function<void()> onMoved;
        void visibleAreaChanged(const juce::Rectangle<int>&) override
        {
            if (onMoved)
                onMoved();
        }
    };

    void showCurrentEntry();
    // Whether a viewport scrolls with this wheel event. What it cannot use it hands to its
    // parent, this view, so forwarding that would bounce between the two for ever.
    static bool viewportUses(juce::Viewport& port, const juce::MouseEvent& e,
                             const juce::MouseWheelDetails& wheel);

    Theme theme;
    std::map<juce::String, juce::String> docs;
    juce::String language{"en"};
    PageViewport viewport;
    Page page;
    // The contents column scrolls its list when the view is too short to show it whole.
    juce::Viewport contentsViewport;
    ContentsList contentsList;
    juce::TextButton enButton{"EN"}, esButton{"ES"}, closeButton{juce::String::fromUTF8("\xc3\x97")};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ManualView)
};

} // namespace qarv::manual
