/*
 * Tests for regular files and hands out streams that all go back to one open. OpenedFiles keeps
 * streams as shared templates: they are looked up by name and duplicated for each reader, not read
 * themselves. RegularFileSource does the same with the one stream it owns. A null from the open or
 * the duplication is passed on, so callers have to check for it.
 */
#include "kor/core/RegularFile.h"

#include <filesystem>
#include <system_error>

namespace kor
{

bool isRegularFile (const juce::File& file)
{
    const auto path = file.getFullPathName();

    if (path.isEmpty())
        return false;

    // With an error code the test returns false for a missing or unreachable file instead of
    // throwing.
    std::error_code error;
    return std::filesystem::is_regular_file (std::filesystem::u8path (path.toRawUTF8()), error);
}

std::unique_ptr<RegularFileStream> openRegularFile (const juce::File& file, OpenFailure* failure)
{
    return RegularFileStream::open (file, failure);
}

//==============================================================================
OpenedFiles OpenedFiles::open (const std::vector<juce::File>& files)
{
    OpenedFiles opened;

    // A file that does not open is left out without a report; holds tells afterwards whether it
    // was kept.
    for (const auto& file : files)
        if (auto stream = RegularFileStream::open (file))
            opened.m_files.push_back (std::move (stream));

    return opened;
}

void OpenedFiles::add (const RegularFileStream& opened)
{
    if (auto copy = opened.duplicate())
        m_files.push_back (std::move (copy));
}

const RegularFileStream* OpenedFiles::find (const juce::File& file) const
{
    // Compares paths, not identities: when one name was added twice, the first kept stream
    // answers. The pointer stays valid only while a copy of this object keeps the stream.
    for (const auto& kept : m_files)
        if (kept->getFile() == file)
            return kept.get();

    return nullptr;
}

std::optional<FileIdentity> OpenedFiles::identityOf (const juce::File& file) const
{
    const auto* opened = find (file);
    return opened != nullptr ? opened->getIdentity() : std::nullopt;
}

bool OpenedFiles::holds (const juce::File& file) const
{
    return find (file) != nullptr;
}

std::unique_ptr<RegularFileStream> OpenedFiles::openCopy (const juce::File& file) const
{
    const auto* kept = find (file);
    return kept != nullptr ? kept->duplicate() : nullptr;
}

//==============================================================================
std::unique_ptr<RegularFileSource> RegularFileSource::open (const juce::File& file)
{
    auto opened = RegularFileStream::open (file);
    // The constructor is private, which std::make_unique could not reach.
    return opened != nullptr ? std::unique_ptr<RegularFileSource> (new RegularFileSource (std::move (opened))) : nullptr;
}

std::unique_ptr<RegularFileSource> RegularFileSource::open (const OpenedFiles& opened, const juce::File& file)
{
    auto copy = opened.openCopy (file);
    return copy != nullptr ? std::unique_ptr<RegularFileSource> (new RegularFileSource (std::move (copy))) : nullptr;
}

RegularFileSource::RegularFileSource (std::unique_ptr<RegularFileStream> opened) : m_opened (std::move (opened))
{
}

juce::InputStream* RegularFileSource::createInputStream()
{
    // The caller owns the stream; null when no descriptor could be duplicated.
    return m_opened->duplicate().release();
}

juce::InputStream* RegularFileSource::createInputStreamFor (const juce::String&)
{
    // Only the opened file itself is read; its siblings would have to be opened by name.
    return nullptr;
}

juce::int64 RegularFileSource::hashCode() const
{
    // Made from the file's path, so changed contents keep the same hash.
    return (juce::int64) m_opened->getFile().hashCode();
}

} // namespace kor
