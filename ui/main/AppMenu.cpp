#include "ui/main/AppMenu.h"

namespace qrv
{

AppMenu::AppMenu (MainWindow& window) : m_window (window)
{
}

AppMenu::~AppMenu() = default;

juce::StringArray AppMenu::getMenuBarNames()
{
    return { "File", "View", "Transport", "Analysis", "Help" };
}

juce::PopupMenu AppMenu::getMenuForIndex (int, const juce::String&)
{
    return {};
}

void AppMenu::menuItemSelected (int, int)
{
}

} // namespace qrv
