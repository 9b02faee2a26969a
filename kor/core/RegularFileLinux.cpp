#include "kor/core/RegularFile.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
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

RegularFileStream::RegularFileStream (const juce::File& file, int descriptor) : m_file (file), m_descriptor (descriptor)
{
}

RegularFileStream::~RegularFileStream()
{
    if (m_descriptor >= 0)
        ::close (m_descriptor);
}

namespace
{
FileIdentity identityOf (const struct stat& info)
{
    return { (juce::uint64) info.st_dev, (juce::uint64) info.st_ino, (juce::int64) info.st_size,
             (juce::int64) info.st_mtim.tv_sec * 1000000000 + (juce::int64) info.st_mtim.tv_nsec };
}

// A descriptor opened for a look keeps the flag that kept its open from waiting; a regular file
// reads as it would without it, and it is cleared before anyone else gets the file.
void clearNonBlocking (int descriptor)
{
    if (const int flags = ::fcntl (descriptor, F_GETFL); flags >= 0 && (flags & O_NONBLOCK) != 0)
        ::fcntl (descriptor, F_SETFL, flags & ~O_NONBLOCK);
}
} // namespace

std::unique_ptr<RegularFileStream> RegularFileStream::open (const juce::File& file, OpenFailure* failure)
{
    return open (file, failure, false);
}

std::unique_ptr<RegularFileStream> RegularFileStream::openForALook (const juce::File& file, OpenFailure* failure)
{
    return open (file, failure, true);
}

std::unique_ptr<RegularFileStream> RegularFileStream::open (const juce::File& file, OpenFailure* failure, bool forALook)
{
    const auto path = file.getFullPathName();

    if (path.isEmpty())
    {
        if (failure != nullptr)
            *failure = { false, systemReason (ENOENT) };

        return nullptr;
    }

    // Without O_NONBLOCK the open of a pipe waits for a writer; with it, nothing waits, and what
    // was opened is looked at before a byte is read. O_NOCTTY keeps a terminal from becoming ours.
    const int descriptor = ::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);

    if (descriptor < 0)
    {
        if (failure != nullptr)
            *failure = { false, systemReason (errno) };

        return nullptr;
    }

    struct stat info {};

    if (::fstat (descriptor, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        ::close (descriptor);

        if (failure != nullptr)
            *failure = { true, {} };

        return nullptr;
    }

    std::unique_ptr<RegularFileStream> stream (new RegularFileStream (file, descriptor));

    if (forALook)
        stream->m_asOpened = identityOf (info);
    else
        // A regular file reads as it would have without the flag; cleared all the same, so that
        // a library handed the descriptor sees an ordinary one.
        clearNonBlocking (descriptor);

    return stream;
}

int RegularFileStream::duplicateDescriptor() const
{
    // Duplicates share the flag.
    if (m_asOpened.has_value())
        clearNonBlocking (m_descriptor);

    return ::fcntl (m_descriptor, F_DUPFD_CLOEXEC, 0);
}

std::unique_ptr<RegularFileStream> RegularFileStream::duplicate() const
{
    const int descriptor = duplicateDescriptor();
    return descriptor >= 0 ? std::unique_ptr<RegularFileStream> (new RegularFileStream (m_file, descriptor)) : nullptr;
}

juce::int64 RegularFileStream::getModificationTimeMs() const
{
    struct stat info {};

    if (::fstat (m_descriptor, &info) != 0)
        return 0;

    return (juce::int64) info.st_mtime * 1000;
}

std::optional<FileIdentity> RegularFileStream::getIdentity() const
{
    if (m_asOpened.has_value())
        return m_asOpened;

    struct stat info {};

    if (::fstat (m_descriptor, &info) != 0)
        return std::nullopt;

    return identityOf (info);
}

std::optional<FileIdentity> identifyFile (const juce::File& file)
{
    const auto path = file.getFullPathName();
    struct stat info {};

    if (path.isEmpty() || ::stat (path.toRawUTF8(), &info) != 0)
        return std::nullopt;

    return identityOf (info);
}

bool mayReadFile (const juce::File& file)
{
    const auto path = file.getFullPathName();

    // With the effective ids, as an open is checked.
    return path.isNotEmpty() && ::faccessat (AT_FDCWD, path.toRawUTF8(), R_OK, AT_EACCESS) == 0;
}

FolderListing listRegularFiles (const juce::File& folder, const juce::String& extension)
{
    FolderListing listing;
    const auto path = folder.getFullPathName();
    DIR* const directory = path.isNotEmpty() ? ::opendir (path.toRawUTF8()) : nullptr;

    if (directory == nullptr)
        return listing;

    const int directoryDescriptor = ::dirfd (directory);
    const auto suffix = extension.toStdString();
    // How often a long listing asks whether its thread is to stop.
    constexpr int entriesBetweenStopChecks = 256;
    int entries = 0;

    while (const auto* entry = ::readdir (directory))
    {
        if (++entries % entriesBetweenStopChecks == 0 && juce::Thread::currentThreadShouldExit())
        {
            listing.stopped = true;
            break;
        }

        const auto length = std::strlen (entry->d_name);

        if (length < suffix.size() || ::strcasecmp (entry->d_name + length - suffix.size(), suffix.c_str()) != 0)
            continue;

        // A folder says what it is in the listing itself; anything else is looked at through
        // what the name leads to.
        if (entry->d_type == DT_DIR)
            continue;

        struct stat info {};

        if (::fstatat (directoryDescriptor, entry->d_name, &info, 0) != 0 || ! S_ISREG (info.st_mode))
            continue;

        listing.files.push_back ({ juce::String::fromUTF8 (entry->d_name, (int) length), identityOf (info) });
    }

    ::closedir (directory);
    return listing;
}

juce::int64 RegularFileStream::getTotalLength()
{
    if (m_asOpened.has_value())
        return m_asOpened->size;

    struct stat info {};
    return ::fstat (m_descriptor, &info) == 0 ? (juce::int64) info.st_size : -1;
}

bool RegularFileStream::isExhausted()
{
    return m_position >= getTotalLength();
}

int RegularFileStream::read (void* destBuffer, int maxBytesToRead)
{
    if (destBuffer == nullptr || maxBytesToRead <= 0)
        return 0;

    // Reads at the stream's own position: duplicates of a descriptor share the system's offset,
    // and each stream made from one keeps its own.
    ssize_t got = 0;

    do
        got = ::pread (m_descriptor, destBuffer, (size_t) maxBytesToRead, (off_t) m_position);
    while (got < 0 && errno == EINTR);

    if (got <= 0)
        return 0;

    m_position += got;
    return (int) got;
}

bool RegularFileStream::setPosition (juce::int64 newPosition)
{
    if (newPosition < 0)
        return false;

    m_position = newPosition;
    return true;
}

} // namespace kor
