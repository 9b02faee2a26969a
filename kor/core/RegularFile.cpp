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

std::unique_ptr<juce::FileInputStream> openRegularFile (const juce::File& file)
{
    if (! isRegularFile (file))
        return nullptr;

    auto stream = std::make_unique<juce::FileInputStream> (file);

    if (! stream->openedOk())
        return nullptr;

    return stream;
}

} // namespace kor
