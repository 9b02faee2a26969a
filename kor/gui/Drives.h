#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <utility>
#include <vector>

namespace kor
{

// A folder with the name a list shows for it.
using FolderEntry = std::pair<juce::File, juce::String>;
using FolderEntries = std::vector<FolderEntry>;

// The drives and places of the machine, sorted into the three drive sections of the folder
// selection. Display names are "path [label]".
struct DriveLists
{
    FolderEntries local;
    FolderEntries removable;
    FolderEntries network;
};

// Asks the operating system once; drives that appear later show only in a later call.
DriveLists findDrives();

// The reader of the kernel's mount table (/proc/self/mounts, the fstab format), kept apart from
// the live system so that it can be checked on made-up tables.
struct MountTable
{
    struct Entry
    {
        juce::String device;     // "/dev/sdb1", "server:/export", "tmpfs"
        juce::String mountPoint; // escapes decoded: "\040" is a blank
        juce::String type;       // "ext4", "nfs4", "fuse.sshfs"
    };

    // One entry per line with at least three fields; short lines are skipped.
    static std::vector<Entry> parse (const juce::String& text);

    // What the sorting needs of the live system.
    struct Probe
    {
        // True when the block device (a path under /dev) sits on a disk whose sysfs
        // "removable" flag is set.
        std::function<bool (const juce::String& device)> isRemovableDevice;

        // The file-system label of a block device; empty when it has none.
        std::function<juce::String (const juce::String& device)> labelOf;

        // Folders under which the desktop mounts media for the user ("/media/<user>",
        // "/run/media/<user>"): a mount below one of them counts as removable.
        juce::StringArray mediaFolders;
    };

    // Local drives: "/" first, then every mount of a block device; removable drives: block
    // devices flagged removable, optical drives and mounts under the media folders; network
    // links: NFS, SMB/CIFS, SSHFS and similar remote file systems. Pseudo file systems and loop
    // devices (package images) are left out; a mount point listed twice counts once, as it was
    // mounted last (the later mount hides the earlier one).
    static DriveLists classify (const std::vector<Entry>& entries, const Probe& probe);

    static bool isNetworkType (const juce::String& type);
};

} // namespace kor
