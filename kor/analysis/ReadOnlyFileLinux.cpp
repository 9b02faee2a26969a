/*
 * Judges write protection from a file's mode bits, then JUCE's access test.
 */
#include "kor/analysis/ReadOnlyFile.h"

#include <sys/stat.h>

namespace kor
{

bool isReadOnlyFile (const juce::File& file)
{
    struct stat info {};

    // Follows symbolic links; any failure, not just a missing file, gives false.
    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return false;

    return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ! file.hasWriteAccess();
}

} // namespace kor
