#include "kor/metadata/FileFacts.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace kor
{

namespace
{
juce::Time toTime (const struct statx_timestamp& stamp)
{
    return juce::Time ((juce::int64) stamp.tv_sec * 1000 + (juce::int64) stamp.tv_nsec / 1000000);
}
} // namespace

FileFacts readFileFacts (const juce::File& file)
{
    FileFacts facts;
    const auto path = file.getFullPathName();

    if (path.isEmpty())
        return facts;

    struct statx info {};

    // File systems without birth times leave STATX_BTIME out of the answer's mask.
    if (statx (AT_FDCWD, path.toRawUTF8(), AT_STATX_SYNC_AS_STAT, STATX_BTIME | STATX_CTIME | STATX_INO, &info) == 0)
    {
        if ((info.stx_mask & STATX_BTIME) != 0)
            facts.creationTime = toTime (info.stx_btime);
        else if ((info.stx_mask & STATX_CTIME) != 0)
            facts.creationTime = toTime (info.stx_ctime);

        if ((info.stx_mask & STATX_INO) != 0)
            facts.identifier = (juce::uint64) info.stx_ino;

        return facts;
    }

    // Kernels before statx (or a sandbox that refuses it): the change time is all there is.
    struct stat status {};

    if (stat (path.toRawUTF8(), &status) == 0)
    {
        facts.creationTime = juce::Time ((juce::int64) status.st_ctim.tv_sec * 1000 + (juce::int64) status.st_ctim.tv_nsec / 1000000);
        facts.identifier = (juce::uint64) status.st_ino;
    }

    return facts;
}

} // namespace kor
