#include "kor/gui/FileInfo.h"

#include "kor/metadata/FileFacts.h"

namespace kor
{

bool FileInfo::load (const juce::File& file)
{
    m_rows.clear();

    if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
        return false;

    readFileProperties (file);
    return true;
}

void FileInfo::readFileProperties (const juce::File& file)
{
    // A file removed meanwhile gives the date of time 0 and the identifier 0.
    m_rows.set ("Modified", file.getLastModificationTime().toString (true, false));

    // The same facts the "File Data" section shows, so that both name the file alike.
    const auto facts = readFileFacts (file);
    m_rows.set ("File ID", juce::String (facts.identifier));

    if (facts.version.isNotEmpty())
        m_rows.set ("Version", facts.version);
}

} // namespace kor
