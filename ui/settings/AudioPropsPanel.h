#pragma once

#include "kor/core/BaseComponent.h"
#include "ui/settings/AudioOptionsComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace qrv
{

// The "Audio" tab: a header strip above the device chooser, which scrolls when the page is lower.
class AudioPropsPanel : public kor::BaseComponent
{
public:
    static constexpr int headerHeight = 25;

    explicit AudioPropsPanel (juce::AudioDeviceManager& deviceManager);
    ~AudioPropsPanel() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void reset() override {}

    AudioOptionsComponent* getDeviceChooser() const noexcept { return m_deviceChooser.get(); }
    juce::ConcertinaPanel& getHeader() noexcept { return m_concertina; }
    juce::Viewport& getScroller() noexcept { return m_scroller; }

private:
    juce::ConcertinaPanel m_concertina;
    juce::PropertyPanel m_headerPanel { "Audio Options" };
    std::unique_ptr<AudioOptionsComponent> m_deviceChooser;
    juce::Viewport m_scroller;
    int m_chooserHeight = 0; // pixels, as the chooser made itself

    JUCE_DECLARE_NON_COPYABLE (AudioPropsPanel)
};

} // namespace qrv
