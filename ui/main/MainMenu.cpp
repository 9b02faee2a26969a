#include "ui/main/MainMenu.h"

namespace qrv
{

void MainMenu::rebuild (juce::Component*)
{
    m_menu.clear();
}

} // namespace qrv
