// The file data step of processing: the "FileData" node, the "File Data" section, the re-rooted
// metadata tree and the multi-mono set search.

#include "kor/metadata/AudioMetadata.h"

#include "kor/core/Formatting.h"
#include "kor/core/Logger.h"
#include "kor/metadata/ChunkLookup.h"
#include "kor/metadata/FileFacts.h"
#include "kor/metadata/MultiMonoSetSearch.h"
#include "kor/metadata/PropertyReaders.h"

namespace kor
{

namespace
{
const juce::Identifier fileDataType { "FileData" };
const juce::Identifier fileDataSection { "File Data" };

juce::String formatFileTime (const juce::Time& time)
{
    return time.formatted ("%Y-%m-%d %H:%M:%S");
}

// The broadcast extension's origination date and time, as far as they are given.
juce::String readOriginationDate (const juce::ValueTree& metadata)
{
    const auto bext = findChunk (metadata, "bext");

    if (! bext.has_value())
        return {};

    const auto date = getTextProperty (*bext, "origination_date");
    const auto time = getTextProperty (*bext, "origination_time");
    auto text = date.value_or (juce::String());

    if (time.has_value())
        text << (date.has_value() ? " " : "") << *time;

    return text;
}

// A text of the first iXML node of a type.
std::optional<juce::String> readIxmlText (const juce::ValueTree& metadata, const juce::String& nodeType, const juce::String& name)
{
    if (! metadata.isValid())
        return std::nullopt;

    if (const auto node = findChildOfTypeRecursive (metadata, nodeType, 0))
        return getTextProperty (*node, name);

    return std::nullopt;
}
} // namespace

void AudioMetadata::addFileData (const juce::File& file, int setSearchMode)
{
    const auto fileName = file.getFileName();

    // The file's name types the new root: without one there is nothing to describe.
    if (fileName.isEmpty())
    {
        logFault ("AudioMetadata::addFileData: no file given");
        return;
    }

    m_filePath = file.getFullPathName();

    const auto facts = readFileFacts (file);
    const auto size = file.getSize();
    const auto creation = formatFileTime (facts.creationTime);
    const juce::String identifier (facts.identifier);

    juce::ValueTree fileData (fileDataType);
    fileData.setProperty ("file_name", fileName, nullptr);
    fileData.setProperty ("file_path", m_filePath, nullptr);
    fileData.setProperty ("file_size_bytes", size, nullptr);
    fileData.setProperty ("file_creation", creation, nullptr);
    fileData.setProperty ("file_identifier", identifier, nullptr);

    if (facts.version.isNotEmpty())
        fileData.setProperty ("file_version", facts.version, nullptr);

    // Taken as it is when it exists: the rows below replace rows of the same label.
    auto section = m_display.getChildWithName (fileDataSection);

    if (! section.isValid())
    {
        section = juce::ValueTree (fileDataSection);
        m_display.appendChild (section, nullptr);
    }

    section.setProperty ("Full Path", m_filePath, nullptr);
    section.setProperty ("Size", formatByteSize (size, false), nullptr);
    section.setProperty ("Creation Date", creation, nullptr);
    section.setProperty ("Modified Date", formatFileTime (file.getLastModificationTime()), nullptr);

    if (const auto origination = readOriginationDate (m_metadata); origination.isNotEmpty())
        section.setProperty ("Origination Date", origination, nullptr);

    section.setProperty ("Identifier", identifier, nullptr);

    if (facts.version.isNotEmpty())
        section.setProperty ("File Version", facts.version, nullptr);

    if (const auto uid = readIxmlText (m_metadata, "BWFXML", "FILE_UID"))
        section.setProperty ("File UID", *uid, nullptr);

    if (const auto parent = readIxmlText (m_metadata, "HISTORY", "PARENT_FILENAME"))
        section.setProperty ("Parent Filename", *parent, nullptr);

    if (const auto total = readIxmlText (m_metadata, "FILE_SET", "TOTAL_FILES"))
        section.setProperty ("Num. files in set", *total, nullptr);

    juce::ValueTree root { juce::Identifier (fileName) };
    root.appendChild (fileData, nullptr);
    root.appendChild (m_metadata, nullptr);
    m_metadata = root;

    if (setSearchMode != multiMonoSearchOff && getNumChannels() == 1)
    {
        SetSearchOptions options;
        options.keepMemo = true;
        const auto outcome = findMultiMonoSet (file, setSearchMode, m_setFiles, m_setChannelNames, options);
        m_setSearchMemo = outcome.memo;
        showSetSize();

        // A folder of more files named like members than a set holds (a library cut to one
        // length): said beside the set's size, and in the log.
        if (outcome.filesLeftOut > 0 && ! m_setFiles.empty())
        {
            section.setProperty ("Set Files Left Out", juce::String ((juce::uint64) outcome.filesLeftOut), nullptr);
            log ("Multi-mono set of " + fileName + ": " + juce::String ((juce::uint64) (m_setFiles.size() + outcome.filesLeftOut))
                     + " files found, a set holds at most " + juce::String ((int) maxMultiMonoSetFiles) + " (the opened file among them): "
                     + juce::String ((juce::uint64) outcome.filesLeftOut) + " left out",
                 logTagInfo, 1);
        }
    }
}

void AudioMetadata::showSetSize()
{
    auto section = m_display.getChildWithName (fileDataSection);

    if (! section.isValid() || m_filePath.isEmpty())
        return;

    // What the set's data rate is the rate of: all of its files.
    auto size = juce::File (m_filePath).getSize();

    if (m_setFiles.size() >= 2)
    {
        size = 0;

        for (const auto& member : m_setFiles)
            size += member.getSize();
    }

    section.setProperty ("Size", formatByteSize (size, false), nullptr);
}

} // namespace kor
