/*
 * Builds the drive lists from the kernel's mount table. The table's text is parsed into entries,
 * and these are sorted by file system type, device name and mount point. Whatever depends on the
 * live system (the removable flag, the label, the user's media folders) reaches the sorting
 * through the probe that findDrives fills from sysfs, udev's links and the user database. Folder
 * checks on the disk come last, after the sorting, and leave the network list alone.
 */
#include "kor/gui/Drives.h"

#include "kor/core/TextBytes.h"

#include <pwd.h>
#include <unistd.h>

namespace kor
{
namespace
{
// The fstab format writes blank, tab, newline and backslash in a field as a backslash and three
// octal digits.
juce::String decodeField (const juce::String& field)
{
    if (! field.containsChar ('\\'))
        return field;

    juce::MemoryOutputStream out;
    const auto utf8 = field.toStdString();

    // Works on UTF-8 bytes, as an escape stands for one byte; the bytes are read as text again
    // only at the end.
    for (size_t i = 0; i < utf8.size(); ++i)
    {
        const auto c = utf8[i];

        // The first digit stops at 3 so that the value fits a byte: "\377" is 255. A backslash
        // without three such digits after it is kept as it stands.
        if (c == '\\' && i + 3 < utf8.size()
            && utf8[i + 1] >= '0' && utf8[i + 1] <= '3'
            && utf8[i + 2] >= '0' && utf8[i + 2] <= '7'
            && utf8[i + 3] >= '0' && utf8[i + 3] <= '7')
        {
            // For "\040" this is (0 << 6) | (4 << 3) | 0 = 32, a blank.
            out.writeByte ((char) (((utf8[i + 1] - '0') << 6) | ((utf8[i + 2] - '0') << 3) | (utf8[i + 3] - '0')));
            i += 3;
        }
        else
        {
            out.writeByte (c);
        }
    }

    return out.toUTF8();
}

// Goes by the device's name alone: "/dev/sr0" counts as optical.
bool isOpticalDevice (const juce::String& device)
{
    const auto name = device.fromLastOccurrenceOf ("/", false, false);
    return name.startsWith ("sr") || name.startsWith ("scd");
}

juce::String displayName (const juce::String& path, const juce::String& label, const char* fallback)
{
    return path + " [" + (label.isNotEmpty() ? label : juce::String (fallback)) + "]";
}

// The slash at the end of the prefix keeps "/media/user2/disk" from counting as below
// "/media/user". The folder itself is not below itself.
bool isBelow (const juce::String& path, const juce::String& folder)
{
    const auto prefix = folder.endsWithChar ('/') ? folder : folder + "/";
    return path.startsWith (prefix);
}

// "/sys/class/block/<name>" exists for disks and partitions alike; a partition's "removable"
// flag is its disk's, one folder up in the device tree.
bool sysfsRemovable (const juce::String& device)
{
    // A device path may be a link, while sysfs lists the kernel's own name, so the link is
    // followed first; a path that is no link stays as it is.
    const auto resolved = juce::File (device).getLinkedTarget();
    const auto name = resolved.getFileName();

    if (name.isEmpty())
        return false;

    const auto node = juce::File ("/sys/class/block").getChildFile (name);

    if (! node.exists())
        return false;

    auto flag = node.getChildFile ("removable");

    // The sysfs node is itself a link into the device tree: "sdb1" leads to ".../sdb/sdb1", whose
    // parent "sdb" holds the flag.
    if (! flag.existsAsFile())
        flag = node.getLinkedTarget().getParentDirectory().getChildFile ("removable");

    return flag.existsAsFile() && flag.loadFileAsString().trim() == "1";
}

// udev names the links in /dev/disk/by-label after the label, with blanks and other unsafe
// characters written as "\x20" and the like.
juce::String decodeUdevLabel (const juce::String& name)
{
    juce::MemoryOutputStream out;
    const auto utf8 = name.toStdString();

    for (size_t i = 0; i < utf8.size(); ++i)
    {
        // "\x20" gives (2 << 4) | 0 = 32, a blank. Without two hex digits after the "\x" the
        // backslash is copied unchanged.
        if (utf8[i] == '\\' && i + 3 < utf8.size() && utf8[i + 1] == 'x'
            && juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) utf8[i + 2]) >= 0
            && juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) utf8[i + 3]) >= 0)
        {
            out.writeByte ((char) ((juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) utf8[i + 2]) << 4)
                                   | juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) utf8[i + 3])));
            i += 3;
        }
        else
        {
            out.writeByte (utf8[i]);
        }
    }

    return out.toUTF8();
}

// Searches the label links for one that ends at the same device. Both sides are resolved before
// they are compared, as the mount table may name the device through a link too. Gives an empty
// string when no link matches.
juce::String udevLabel (const juce::String& device)
{
    const juce::File byLabel ("/dev/disk/by-label");

    if (! byLabel.isDirectory())
        return {};

    const auto target = juce::File (device).getLinkedTarget().getFullPathName();

    for (const auto& link : byLabel.findChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, false, "*"))
        if (link.getLinkedTarget().getFullPathName() == target)
            return decodeUdevLabel (link.getFileName());

    return {};
}

// The desktop mounts media under the name of the user the program runs as.
juce::String currentUserName()
{
    // The effective user's entry is asked first; the logon name is only the fallback.
    if (const auto* entry = getpwuid (geteuid()))
        if (entry->pw_name != nullptr)
            return juce::String::fromUTF8 (entry->pw_name);

    return juce::SystemStats::getLogonName();
}
} // namespace

std::vector<MountTable::Entry> MountTable::parse (const juce::String& text)
{
    std::vector<Entry> entries;

    for (const auto& line : juce::StringArray::fromLines (text))
    {
        // Splitting comes before decoding: a blank inside a path is still "\040" here and so
        // cannot break the field in two.
        juce::StringArray fields;
        fields.addTokens (line, " \t", {});
        fields.removeEmptyStrings();

        if (fields.size() < 3 || fields[0].startsWithChar ('#'))
            continue;

        entries.push_back ({ decodeField (fields[0]), decodeField (fields[1]), fields[2] });
    }

    return entries;
}

bool MountTable::isNetworkType (const juce::String& type)
{
    static const juce::StringArray remote { "nfs", "nfs4", "cifs", "smb3", "smbfs", "ncpfs", "afs", "ceph",
                                            "glusterfs", "9p", "davfs", "sshfs", "fuse.sshfs", "fuse.glusterfs",
                                            "fuse.davfs2", "fuse.rclone", "fuse.s3fs", "fuse.cephfs" };
    return remote.contains (type);
}

// Works in two passes: the first picks a kind for each mount and settles repeated mount points,
// the second asks for labels and fills the lists. A mount that is replaced later therefore costs
// no label lookup.
DriveLists MountTable::classify (const std::vector<Entry>& entries, const Probe& probe)
{
    enum class Kind { local, removable, optical, network };
    struct Mount { juce::String path; juce::String device; Kind kind; };

    std::vector<Mount> mounts;
    juce::String rootDevice;

    for (const auto& e : entries)
    {
        if (e.mountPoint.isEmpty() || ! e.mountPoint.startsWithChar ('/'))
            continue;

        const bool blockDevice = e.device.startsWith ("/dev/") && ! e.device.startsWith ("/dev/loop");
        Kind kind;

        // The network test comes first because a remote device such as "server:/export" is no
        // block device and would be skipped by the next branch. Optical comes before removable, so
        // that a disc under a media folder keeps its own display name.
        if (isNetworkType (e.type))
            kind = Kind::network;
        else if (! blockDevice)
            continue;
        else if (isOpticalDevice (e.device))
            kind = Kind::optical;
        else if ((probe.isRemovableDevice && probe.isRemovableDevice (e.device))
                 || std::any_of (probe.mediaFolders.begin(), probe.mediaFolders.end(),
                                 [&] (const juce::String& folder) { return isBelow (e.mountPoint, folder); }))
            kind = Kind::removable;
        else
            kind = Kind::local;

        // The root is kept out of the mounts because its entry is added first below, whatever the
        // table says. A later "/" line replaces the device; one without a block device clears it,
        // so no label is looked up.
        if (e.mountPoint == "/")
        {
            rootDevice = blockDevice ? e.device : juce::String();
            continue;
        }

        // Erasing and appending also moves a repeated mount point to the place of its last line.
        mounts.erase (std::remove_if (mounts.begin(), mounts.end(), [&] (const Mount& m) { return m.path == e.mountPoint; }),
                      mounts.end());
        mounts.push_back ({ e.mountPoint, blockDevice ? e.device : juce::String(), kind });
    }

    // Copes with an empty device and with a probe that has no label function; displayName then
    // uses its fallback.
    const auto labelOf = [&] (const juce::String& device) -> juce::String
    {
        return device.isNotEmpty() && probe.labelOf ? probe.labelOf (device) : juce::String();
    };

    DriveLists lists;
    lists.local.push_back ({ juce::File ("/"), displayName ("/", labelOf (rootDevice), "Hard Drive") });

    for (const auto& m : mounts)
    {
        const juce::File folder (m.path);

        switch (m.kind)
        {
            case Kind::local:     lists.local.push_back ({ folder, displayName (m.path, labelOf (m.device), "Hard Drive") }); break;
            case Kind::removable: lists.removable.push_back ({ folder, displayName (m.path, labelOf (m.device), "External drive") }); break;
            // Optical and network mounts pass no label, so they show the fixed text, as in
            // "/mnt/share [Network]".
            case Kind::optical:   lists.removable.push_back ({ folder, displayName (m.path, {}, "CD/DVD drive") }); break;
            case Kind::network:   lists.network.push_back ({ folder, displayName (m.path, {}, "Network") }); break;
        }
    }

    return lists;
}

DriveLists findDrives()
{
    // /proc/self/mounts is a pseudo file of size 0: read it as a stream, to its end.
    juce::FileInputStream in (juce::File ("/proc/self/mounts"));
    // If the table cannot be opened, the empty text parses to no entries and the lists hold just
    // "/".
    const auto text = in.openedOk() ? textFromStream (in) : juce::String();

    MountTable::Probe probe;
    probe.isRemovableDevice = sysfsRemovable;
    probe.labelOf = udevLabel;

    const auto user = currentUserName();

    // An empty name would give "/media/", and every mount below it would count as removable; a
    // slash in the name would point to a different folder.
    if (user.isNotEmpty() && ! user.containsChar ('/'))
        probe.mediaFolders = { "/media/" + user, "/run/media/" + user };

    auto lists = MountTable::classify (MountTable::parse (text), probe);

    // Bind mounts of single files (containers mount /etc/hosts that way) are no folders to show.
    // Network mounts are not asked: a stat on a mount whose server is gone can block.
    for (auto* list : { &lists.local, &lists.removable })
        list->erase (std::remove_if (list->begin(), list->end(), [] (const FolderEntry& e) { return ! e.first.isDirectory(); }),
                     list->end());

    return lists;
}

} // namespace kor
