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

    std::error_code error;
    return std::filesystem::is_regular_file (std::filesystem::u8path (path.toRawUTF8()), error);
}

std::unique_ptr<RegularFileStream> openRegularFile (const juce::File& file, OpenFailure* failure)
{
    return RegularFileStream::open (file, failure);
}

//==============================================================================
std::unique_ptr<RegularFileSource> RegularFileSource::open (const juce::File& file)
{
    auto opened = RegularFileStream::open (file);
    return opened != nullptr ? std::unique_ptr<RegularFileSource> (new RegularFileSource (std::move (opened))) : nullptr;
}

RegularFileSource::RegularFileSource (std::unique_ptr<RegularFileStream> opened) : m_opened (std::move (opened))
{
}

juce::InputStream* RegularFileSource::createInputStream()
{
    return m_opened->duplicate().release();
}

juce::InputStream* RegularFileSource::createInputStreamFor (const juce::String&)
{
    // Only the opened file itself is read; its siblings would have to be opened by name.
    return nullptr;
}

juce::int64 RegularFileSource::hashCode() const
{
    return (juce::int64) m_opened->getFile().hashCode();
}

} // namespace kor
