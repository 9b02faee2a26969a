#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace qrv
{

// A combo box that also tells when the item it shows is chosen again from its list, which the
// framework's box takes as no change: choosing the shown device again is how a user asks for a
// device that is not running to be opened anew.
class ReselectableComboBox : public juce::ComboBox
{
public:
    using juce::ComboBox::ComboBox;

    // Called, instead of onChange, when the shown item is chosen from the list.
    std::function<void()> onReselect;

    // Called as the list is about to open, so that its items can be brought up to date first.
    std::function<void()> onOpen;

    void showPopup() override;

private:
    void menuFinished (int result);
};

} // namespace qrv
