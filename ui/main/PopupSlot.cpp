#include "ui/main/PopupSlot.h"

namespace qrv
{

PopupSlot::PopupSlot (juce::Component& host) : m_host (host)
{
}

PopupSlot::~PopupSlot()
{
    cancelPendingUpdate();

    if (m_popup != nullptr)
        m_host.removeChildComponent (m_popup.get());

    m_popup.reset();
    m_retired.clear();
}

kor::PopupWindow& PopupSlot::fill (std::unique_ptr<kor::PopupWindow> popup)
{
    jassert (popup != nullptr);
    retire (std::move (m_popup));
    m_popup = std::move (popup);
    return *m_popup;
}

void PopupSlot::show()
{
    if (m_popup == nullptr)
        return;

    m_host.addAndMakeVisible (*m_popup);
    m_popup->toFront (false);
    m_host.resized();
}

void PopupSlot::empty()
{
    retire (std::move (m_popup));
}

void PopupSlot::layOut()
{
    if (m_popup != nullptr)
        m_popup->setBounds (m_host.getLocalBounds());
}

void PopupSlot::retire (std::unique_ptr<kor::PopupWindow> popup)
{
    if (popup == nullptr)
        return;

    popup->setVisible (false);
    m_host.removeChildComponent (popup.get());
    m_retired.push_back (std::move (popup));
    triggerAsyncUpdate();
}

void PopupSlot::handleAsyncUpdate()
{
    // Popups retired while these are deleted wait for the next round.
    auto retired = std::move (m_retired);
    m_retired.clear();
    retired.clear();
}

} // namespace qrv
