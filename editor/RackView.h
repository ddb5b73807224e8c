#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <vector>

class MorvaneProcessor;

namespace qarv::zoxt::ui
{

// The working picture of the instrument's 1U front: knob filmstrips that follow their
// parameters, pressed buttons, the page lamp, the knob-mode LED and the two-line dot LCD.
// Geometry comes from the skin; what the buttons and data knobs do is the editor's.
// Message thread only.
class RackView : public juce::Component, private juce::Timer
{
public:
    struct PanelKnob
    {
        juce::String id, param;
        float x = 0.0f, y = 0.0f; // mm
        bool big = false;
    };

    struct PanelButton
    {
        juce::String id;
        float x = 0.0f, y = 0.0f, d = 0.0f; // mm
        juce::String kind;                  // "grey", "black" or "hidden"
    };

    struct LcdLabel
    {
        juce::String text;
        float x = 0.0f; // mm
    };

    explicit RackView(MorvaneProcessor& processor);
    ~RackView() override;

    // Flashes a name and a value on line 2 for 1600 ms.
    void flashLcd(const juce::String& name, const juce::String& value);

    // The LCD glass in component pixels.
    juce::Rectangle<float> lcdBounds() const;
    // A component-pixel point in panel millimetres.
    juce::Point<float> screenToPanel(juce::Point<float> p) const;
    // A panel point in millimetres in panel units (half a picture pixel).
    juce::Point<float> panelUnits(float xMm, float yMm) const;

    static juce::String buttonHelpText(const PanelButton& button);
    // The filmstrip cell that shows a normalised value: cell 0 is the centre of the travel.
    static int knobCell(float value);

    // Hit tests in component pixels, as the mouse handlers use them.
    const PanelKnob* knobAt(juce::Point<float> p) const;     // first hit
    const PanelButton* buttonAt(juce::Point<float> p) const; // first hit
    bool powerSwitchAt(juce::Point<float> p) const;
    // The help text shown for the mouse at p.
    juce::String helpAt(juce::Point<float> p) const;

    // The two LCD lines as they would be drawn now (line 2 with the flash applied).
    juce::String shownLine1() const;
    juce::String shownLine2() const;

    void paint(juce::Graphics& g) override;
    void mouseMove(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;

    std::function<void(const juce::String& id)> onButton;
    std::function<void(int knob, int delta)> onDataKnob;
    std::function<juce::String()> lcdLine1, lcdLine2;

    bool dataMode = false;
    bool powered = true;
    juce::String litButton;

    const std::vector<PanelKnob>& getKnobs() const { return knobs; }
    const std::vector<PanelButton>& getButtons() const { return buttons; }
    int getPhase(int knob) const { return phase[juce::jlimit(0, 3, knob)]; }
    bool isMidiLit() const { return midiLit; }

    void timerCallback() override;

private:
    juce::RangedAudioParameter* parameterOf(const PanelKnob& knob) const;
    float rawValue(const char* id) const; // 0 when the parameter does not exist
    bool isDataKnob(const PanelKnob& knob) const { return knob.big && dataMode; }
    int dataIndex(const PanelKnob& knob) const;
    float pixelsPerUnit() const;
    juce::Rectangle<int> knobArea(const PanelKnob& knob) const;
    void paintLcd(juce::Graphics& g);
    void endGesture();

    MorvaneProcessor& processor;
    std::vector<PanelKnob> knobs;
    std::vector<PanelButton> buttons;
    std::vector<juce::Point<float>> leds;
    std::vector<LcdLabel> lcdLabels;
    juce::Rectangle<float> lcdRect, powerRect; // mm

    const PanelKnob* dragKnob = nullptr;
    float dragStart = 0.0f;
    int lastDetent = 0;
    int phase[4] = {};
    juce::String pressedId;
    juce::String flashText;
    juce::String lastHelp;
    juce::String lastLine1, lastLine2;
    juce::uint32 flashUntil = 0;
    bool midiLit = false;
    std::vector<float> knobValues;
    // The parameter whose change gesture is open, so a double-click inside a drag never
    // begins a second one.
    juce::RangedAudioParameter* gestureParam = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(RackView)
};

} // namespace qarv::zoxt::ui
