/*
 * Draws the status line with a given alert off screen, then uses that drawing as the expected
 * picture for screenshots of the program. The constructor also keeps the label's font and text
 * width, from which showsUpTo() works out how much of the alert fits.
 */
#include "support/StatusLine.h"

#include "kor/gui/DefaultLook.h"
#include "kor/gui/PopupWindow.h"
#include "look/QuorvelLook.h"
#include "support/PixelProbes.h"
#include "ui/main/MainComponent.h"
#include "ui/main/StatusPanel.h"

#include <cmath>

namespace qrvtest
{

DrawnStatusLine::DrawnStatusLine (const juce::String& alert, int width) : m_alert (alert)
{
    // The program's look is the default one while the panel is built, as in the program.
    const auto look = kor::DefaultLook<qrv::Look>::getInstance();
    qrv::StatusPanel panel;
    panel.setSize (width, qrv::MainComponent::statusHeight);
    panel.clearValueAtMouse();
    panel.flashStatusNow (alert);

    const auto& label = panel.getStatusLabel();
    m_font = label.getFont();
    m_textWidth = label.getTextArea().getWidth();
    m_image = panel.createComponentSnapshot (panel.getLocalBounds(), true, 1.0f);

    // Built only to read the colour a popup lays over the window.
    const kor::PopupWindow popup ({}, {}, kor::PopupWindow::Properties());
    m_backdrop = popup.findColour (kor::PopupWindow::backdropColourId);
}

bool DrawnStatusLine::showsUpTo (const juce::String& part) const
{
    const int index = m_alert.indexOf (part);

    if (index < 0 || part.isEmpty())
        return false;

    // A line that does not fit ends in an ellipsis after the last character that fits with it.
    const auto shown = m_alert.substring (0, index + part.length());
    // For the alert "No device", the part "device" reaches the end and is measured alone, while
    // "No" is measured as "No...".
    return shown == m_alert ? std::ceil (m_font.getStringWidthFloat (shown)) < (float) m_textWidth
                            : std::ceil (m_font.getStringWidthFloat (shown + "...")) < (float) m_textWidth;
}

bool DrawnStatusLine::isShownIn (const juce::Image& shot, bool underPopup) const
{
    if (! shot.isValid() || shot.getWidth() != m_image.getWidth() || shot.getHeight() < m_image.getHeight())
        return false;

    // A juce::Image shares its pixels when copied plainly, so filling one would darken m_image for
    // later calls.
    auto expected = m_image.createCopy();

    if (underPopup)
    {
        juce::Graphics g (expected);
        g.fillAll (m_backdrop);
    }

    const auto strip = shot.getClippedImage ({ 0, shot.getHeight() - m_image.getHeight(), m_image.getWidth(), m_image.getHeight() });
    // Only the left three quarters are compared, and there not a single pixel may differ.
    return differingPixels (strip, expected, { 0, 0, m_image.getWidth() * 3 / 4, m_image.getHeight() }) == 0;
}

} // namespace qrvtest
