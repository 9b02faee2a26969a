#pragma once

#include "kor/gui/PopupWindow.h"

#include <juce_events/juce_events.h>

#include <memory>
#include <vector>

namespace qrv
{

// The one place of a host component where an in-window popup is shown, over the host's whole
// area and in front of its other children. Emptying the slot takes the popup off the screen at
// once but deletes it only after the code that asked for it has returned: the popup's own
// callbacks usually empty the slot, and they may still be running inside the popup.
class PopupSlot : private juce::AsyncUpdater
{
public:
    explicit PopupSlot (juce::Component& host);
    ~PopupSlot() override;

    kor::PopupWindow* get() const noexcept { return m_popup.get(); }
    bool isEmpty() const noexcept { return m_popup == nullptr; }
    bool holds (const kor::PopupWindow* popup) const noexcept { return popup != nullptr && m_popup.get() == popup; }

    // Puts the popup into the slot, replacing a shown one, and returns it; call show once it has
    // its callbacks and buttons.
    kor::PopupWindow& fill (std::unique_ptr<kor::PopupWindow> popup);

    // Makes the popup visible in front of the host's children and lays the host out.
    void show();

    // Takes the popup off the screen; it is deleted from the message loop.
    void empty();

    // The host's layout: the popup covers the whole host.
    void layOut();

private:
    void handleAsyncUpdate() override;
    void retire (std::unique_ptr<kor::PopupWindow> popup);

    juce::Component& m_host;
    std::unique_ptr<kor::PopupWindow> m_popup;
    std::vector<std::unique_ptr<kor::PopupWindow>> m_retired;

    JUCE_DECLARE_NON_COPYABLE (PopupSlot)
};

} // namespace qrv
