#include "kor/gui/FolderList.h"

#include "kor/core/TextBytes.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace kor
{

namespace
{
juce::String systemReason (int error)
{
    return juce::String (std::strerror (error));
}
} // namespace

juce::String FolderList::readEntries (const juce::File& folder, const Options& options, const std::function<bool (Entry&&)>& take)
{
    DIR* dir = opendir (folder.getFullPathName().toRawUTF8());

    if (dir == nullptr)
        return systemReason (errno);

    const auto parent = folder.getFullPathName() + (folder.getFullPathName().endsWithChar ('/') ? "" : "/");
    const auto fd = dirfd (dir);

    while (const auto* item = readdir (dir))
    {
        const char* name = item->d_name;

        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;

        if (options.ignoreHidden && name[0] == '.')
            continue;

        // One look at the entry, relative to the open folder; links are followed, and a link
        // whose target is gone is a file of no size, as the framework's iterator has it.
        struct stat info {};
        const auto found = fstatat (fd, name, &info, 0) == 0;
        const auto isDirectory = found && S_ISDIR (info.st_mode);

        if (isDirectory ? ! options.includeDirectories : ! options.includeFiles)
            continue;

        Entry entry;
        const auto length = std::strlen (name);
        entry.nameIsUtf8 = isStrictUtf8 (name, length);
        entry.name = textWithBadBytesEscaped (name, length);
        entry.file = juce::File (parent + entry.name);
        entry.isDirectory = isDirectory;
        entry.size = found ? (juce::int64) info.st_size : 0;
        entry.modified = found ? juce::Time ((juce::int64) info.st_mtime * 1000) : juce::Time();

        if (! take (std::move (entry)))
            break;
    }

    closedir (dir);
    return {};
}

juce::String FolderList::whyNotUsable (const juce::File& file, bool mustExist)
{
    const auto path = file.getFullPathName();
    struct stat info {};

    if (stat (path.toRawUTF8(), &info) == 0)
        return S_ISREG (info.st_mode) || S_ISDIR (info.st_mode) ? juce::String() : juce::String ("it is not a regular file");

    const auto error = errno;

    if (error == ELOOP)
        return "it is a link loop";

    struct stat linkInfo {};

    if (lstat (path.toRawUTF8(), &linkInfo) == 0 && S_ISLNK (linkInfo.st_mode))
        return "it is a link to nothing";

    const auto folder = file.getParentDirectory();

    if (error == ENOENT || error == ENOTDIR)
    {
        if (! folder.isDirectory())
            return "its folder " + folder.getFullPathName() + " does not exist";

        return mustExist ? juce::String ("it does not exist") : juce::String();
    }

    // A folder that may not be looked into (EACCES): its reason, as the list says it.
    if (error == EACCES)
        return "cannot read " + folder.getFullPathName() + ": " + systemReason (error);

    return systemReason (error);
}

} // namespace kor
