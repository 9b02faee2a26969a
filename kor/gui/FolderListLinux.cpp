#include "kor/gui/FolderList.h"

#include "kor/core/TextBytes.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

namespace
{
// Whether a file or folder may be written to, as its user expects: a mode that lets nobody write
// it counts as read-only even for the superuser, whose access test always passes.
bool mayWrite (const struct stat& info, const char* path, int how)
{
    return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0 && access (path, how) == 0;
}

// What keeps a new file from being made in the folder, or an existing one from being replaced
// there (a save writes beside the target and renames its file over it); empty when nothing does.
juce::String whyFolderNotWritable (const juce::File& folder)
{
    const auto path = folder.getFullPathName();
    struct stat info {};

    if (stat (path.toRawUTF8(), &info) != 0 || ! S_ISDIR (info.st_mode))
        return "its folder " + path + " does not exist";

    if (! mayWrite (info, path.toRawUTF8(), W_OK | X_OK))
        return "its folder " + path + " is not writable";

    return {};
}
} // namespace

juce::String FolderList::whyNotUsable (const juce::File& file, bool mustExist)
{
    const auto path = file.getFullPathName();
    struct stat info {};

    if (stat (path.toRawUTF8(), &info) == 0)
    {
        if (S_ISDIR (info.st_mode))
            return {};

        if (! S_ISREG (info.st_mode))
            return "it is not a regular file";

        if (mustExist)
            return {};

        // A read-only file is never replaced, though the folder's rename would let it be.
        if (! mayWrite (info, path.toRawUTF8(), W_OK))
            return "it is read-only";

        return whyFolderNotWritable (file.getParentDirectory());
    }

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

        return mustExist ? juce::String ("it does not exist") : whyFolderNotWritable (folder);
    }

    // A folder that may not be looked into (EACCES): its reason, as the list says it.
    if (error == EACCES)
        return "cannot read " + folder.getFullPathName() + ": " + systemReason (error);

    return systemReason (error);
}

} // namespace kor
