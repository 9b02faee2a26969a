#include "support/AppRun.h"

namespace qrvtest
{

std::string appPath()
{
    return QUORVEL_APP_PATH;
}

AppRun::AppRun()
    : m_home (juce::File::getSpecialLocation (juce::File::tempDirectory)
                  .getNonexistentChildFile ("quorvel-app-home-" + juce::Uuid().toString(), {}, false))
{
    m_home.createDirectory();
}

AppRun::~AppRun()
{
    m_home.deleteRecursively();
}

std::map<std::string, std::string> AppRun::environment() const
{
    return { { "HOME", m_home.getFullPathName().toStdString() },
             { "XDG_RUNTIME_DIR", m_home.getChildFile ("run").getFullPathName().toStdString() } };
}

std::unique_ptr<ChildProcess> AppRun::start (const std::vector<std::string>& arguments,
                                             const juce::File& workingDirectory) const
{
    m_home.getChildFile ("run").createDirectory();
    m_home.getChildFile ("run").setExecutePermission (true);

    std::vector<std::string> argv { appPath() };
    argv.insert (argv.end(), arguments.begin(), arguments.end());
    return std::make_unique<ChildProcess> (argv, environment(), workingDirectory);
}

juce::StringArray AppRun::collectLog (const ProcessResult& result) const
{
    juce::StringArray lines;
    auto logs = getAppDataFolder().getChildFile ("log").findChildFiles (juce::File::findFiles, false, "kor_log*");
    logs.sort();

    for (const auto& f : logs)
        lines.addLines (f.loadFileAsString());

    if (lines.isEmpty())
        lines.addLines (juce::String (result.output));

    return lines;
}

} // namespace qrvtest
