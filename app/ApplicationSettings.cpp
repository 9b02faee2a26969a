#include "app/ProductIdentity.h"
#include "app/QuorvelApplication.h"

namespace qrv
{

void QuorvelApplication::initialiseSettings()
{
    kor::logDebug ("Initialising application settings...");

    juce::PropertiesFile::Options options;
    options.applicationName = getProductInfo().name;
    options.filenameSuffix = ".settings";
    options.folderName = kor::getAppDataFolder (getProductInfo(), {}).getFullPathName();
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.millisecondsBeforeSaving = 3000;
    m_applicationProperties.setStorageParameters (options);

    if (auto* settings = m_applicationProperties.getUserSettings())
        settings->setFallbackPropertySet (&m_defaultSettings);
}

void QuorvelApplication::loadSettings()
{
}

void QuorvelApplication::saveSettings()
{
}

void QuorvelApplication::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&)
{
}

} // namespace qrv
