#include "kor/gui/FolderList.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace kor
{

bool FolderList::readEntries (const juce::File& folder, const Options& options, const std::function<bool (Entry&&)>& take)
{
    DIR* dir = opendir (folder.getFullPathName().toRawUTF8());

    if (dir == nullptr)
        return false;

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
        entry.name = juce::String (juce::CharPointer_UTF8 (name));
        entry.file = juce::File (parent + entry.name);
        entry.isDirectory = isDirectory;
        entry.size = found ? (juce::int64) info.st_size : 0;
        entry.modified = found ? juce::Time ((juce::int64) info.st_mtime * 1000) : juce::Time();

        if (! take (std::move (entry)))
            break;
    }

    closedir (dir);
    return true;
}

} // namespace kor
