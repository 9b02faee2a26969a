#pragma once

#include "kor/core/BaseComponent.h"
#include "kor/gui/AboutComponent.h"

namespace qrv
{

// The about screen: the library's About view filled with this product's record, logo, credits
// and its three action buttons (close, homepage, log folder).
class AboutPanel : public kor::BaseComponent
{
public:
    AboutPanel();
    ~AboutPanel() override;

    kor::AboutComponent& getAboutComponent() noexcept { return m_about; }

    void resized() override;
    void reset() override {}

    // Shows the current run's log file in its folder (platform layer).
    static void revealLogFile (const juce::File& logFile);

private:
    kor::AboutComponent m_about;
    juce::DrawableImage m_techImage;  // empty where the platform has no technology notice

    JUCE_DECLARE_NON_COPYABLE (AboutPanel)
};

} // namespace qrv
