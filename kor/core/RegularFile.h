#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>
#include <vector>

namespace kor
{

// Opening a named pipe or a device to read it can wait for ever (a pipe waits for a writer), so
// files are opened for reading only when they are regular files. Links count as what they point
// to. The test itself only asks the file system, and never waits on the file; it serves to tell a
// user why a file is refused, while what decides is the open below.
bool isRegularFile (const juce::File& file);

// What a name held at one moment: which file (device and inode) and the state of its contents as
// the file system tells it (size, modification time to the nanosecond). A file written anew in
// place changes its size or time; one renamed over the name is another inode.
struct FileIdentity
{
    juce::uint64 device = 0;
    juce::uint64 inode = 0;
    juce::int64 size = 0;
    juce::int64 modifiedNs = 0;

    bool operator== (const FileIdentity& other) const noexcept
    {
        return device == other.device && inode == other.inode && size == other.size && modifiedNs == other.modifiedNs;
    }

    bool operator!= (const FileIdentity& other) const noexcept { return ! (*this == other); }
};

// Of what the name holds now, links followed; nothing when the system cannot tell (missing, no
// permission to look). Only asks the file system: nothing is opened.
std::optional<FileIdentity> identifyFile (const juce::File& file);

// Whether this program may read the file now, as an open would be allowed; asked of the file
// system, nothing is opened. A file's mode can change without a change of its identity.
bool mayReadFile (const juce::File& file);

// A file of a folder as a listing saw it: its name in the folder and what the name held then.
struct ListedFile
{
    juce::String name;
    FileIdentity identity;
};

struct FolderListing
{
    std::vector<ListedFile> files;
    // Given up part way: the thread it ran on was asked to stop.
    bool stopped = false;
};

// The regular files of a folder (links followed, hidden ones too) whose names end with the
// extension in any letter case, in the order the system lists them, each as it was when listed.
// One look at each entry: nothing is opened, so a pipe or a device among them is passed over
// without waiting. Empty when the folder cannot be read. On a juce::Thread asked to stop it gives
// up part way.
FolderListing listRegularFiles (const juce::File& folder, const juce::String& extension);

// Why openRegularFile gave no stream.
struct OpenFailure
{
    bool notRegular = false; // it opened, and is a pipe, a device, a folder or a socket
    juce::String message;    // the system's reason when it did not open at all
};

// A stream on a regular file that reads through a descriptor of its own. The open does not wait
// on what it finds (a pipe put in the file's place is opened without waiting for a writer), and
// keeps the descriptor only when it turned out to be a regular file; the check is made on what
// was opened, so that nothing renamed over the file between a check and the open gets read. Later
// streams on the same file are made from the descriptor (duplicate), never from the name again.
class RegularFileStream : public juce::InputStream
{
public:
    ~RegularFileStream() override;

    // Null, with the reason in failure when one is given, for anything but a readable regular file.
    static std::unique_ptr<RegularFileStream> open (const juce::File& file, OpenFailure* failure = nullptr);

    // The same for one short look at the file (its headers), read at once and closed: its length
    // and identity are those the open's own check saw, so that the look costs no more of the
    // system than the open, that check, the reads and the close.
    static std::unique_ptr<RegularFileStream> openForALook (const juce::File& file, OpenFailure* failure = nullptr);

    // Another stream on the same opened file, at its start; null when the system has no
    // descriptor to spare.
    std::unique_ptr<RegularFileStream> duplicate() const;

    // A new descriptor on the opened file, for a library that reads through one and closes it
    // itself; -1 when the system has none to spare.
    int duplicateDescriptor() const;

    const juce::File& getFile() const noexcept { return m_file; }

    // Of the opened file, whatever the name now points to, in milliseconds of whole seconds as
    // juce::File gives it on this system; 0 when the system cannot tell.
    juce::int64 getModificationTimeMs() const;

    // Of the opened file as it is now, whatever the name now points to; of a stream opened for a
    // look, as it was opened.
    std::optional<FileIdentity> getIdentity() const;

    juce::int64 getTotalLength() override;
    bool isExhausted() override;
    int read (void* destBuffer, int maxBytesToRead) override;
    juce::int64 getPosition() override { return m_position; }
    bool setPosition (juce::int64 newPosition) override;

private:
    RegularFileStream (const juce::File& file, int descriptor);

    static std::unique_ptr<RegularFileStream> open (const juce::File& file, OpenFailure* failure, bool forALook);

    juce::File m_file;
    int m_descriptor = -1;
    juce::int64 m_position = 0;
    // Of a stream opened for a look: the file as the open found it.
    std::optional<FileIdentity> m_asOpened;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RegularFileStream)
};

// A stream on the file, or null when it is not a regular file or does not open.
std::unique_ptr<RegularFileStream> openRegularFile (const juce::File& file, OpenFailure* failure = nullptr);

// Files opened once, each kept by the descriptor of that open and shared read-only: the readers
// that start later (on the message thread among them) make their streams from these, never from
// the names again, so that whatever is renamed over a file meanwhile is neither opened nor read.
// Copies share the kept descriptors, which close with the last copy.
class OpenedFiles
{
public:
    // Opens each file now (null entries left out): for a thread that may wait on a file.
    static OpenedFiles open (const std::vector<juce::File>& files);

    // Keeps a duplicate of the opened file's descriptor; nothing when the system has none to spare.
    void add (const RegularFileStream& opened);

    // A new stream at the start of the kept file of that name; null when it is not kept.
    std::unique_ptr<RegularFileStream> openCopy (const juce::File& file) const;

    bool holds (const juce::File& file) const;

    // Of the kept file of that name as it is now, whatever the name now points to; nothing when
    // it is not kept.
    std::optional<FileIdentity> identityOf (const juce::File& file) const;
    bool empty() const noexcept { return m_files.empty(); }
    void clear() noexcept { m_files.clear(); }

private:
    const RegularFileStream* find (const juce::File& file) const;

    std::vector<std::shared_ptr<const RegularFileStream>> m_files;
};

// An input source on a file opened once through openRegularFile: each stream it gives reads
// through a duplicate of the descriptor kept from that open. Its hash is that of a
// juce::FileInputSource on the file without file-time hashing, so that stored pictures keep
// their keys.
class RegularFileSource : public juce::InputSource
{
public:
    // Null when the file does not open as a regular file.
    static std::unique_ptr<RegularFileSource> open (const juce::File& file);

    // On the kept file of that name; null when it is not kept.
    static std::unique_ptr<RegularFileSource> open (const OpenedFiles& opened, const juce::File& file);

    juce::InputStream* createInputStream() override;
    juce::InputStream* createInputStreamFor (const juce::String& relatedItemPath) override;
    juce::int64 hashCode() const override;

private:
    explicit RegularFileSource (std::unique_ptr<RegularFileStream> opened);

    std::unique_ptr<RegularFileStream> m_opened;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RegularFileSource)
};

} // namespace kor
