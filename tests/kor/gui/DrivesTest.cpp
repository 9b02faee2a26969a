/*
 * Checks how a mount table in the text form of /proc/mounts becomes the lists of local, removable
 * and network places. Text goes through parse into entries, and classify sorts these with the
 * answers of a Probe, whose two functions and media folders stand in for the machine's real
 * devices. Fixed tables thus give the same lists on any computer. The last test alone calls
 * findDrives, so it asserts only what holds whatever is mounted.
 */
#include "kor/gui/Drives.h"

#include <gtest/gtest.h>

namespace
{
// Keeps the order of the entries, so the comparisons below check the order of a list as well as
// its contents.
std::vector<std::string> namesOf (const kor::FolderEntries& entries)
{
    std::vector<std::string> names;
    for (const auto& e : entries)
        names.push_back (e.second.toStdString());
    return names;
}

// Only /dev/sdb* counts as a removable device here. A disk such as /dev/sdc1 can get into the
// removable list only by being mounted under one of the media folders.
kor::MountTable::Probe desktopProbe()
{
    kor::MountTable::Probe probe;
    probe.isRemovableDevice = [] (const juce::String& device) { return device.startsWith ("/dev/sdb"); };
    probe.labelOf = [] (const juce::String& device) -> juce::String
    {
        if (device == "/dev/nvme0n1p2") return "Data";
        if (device == "/dev/sdb1") return "STICK";
        // An empty label makes the entry fall back to a name for its kind, such as "Hard Drive" or
        // "External drive".
        return {};
    };
    probe.mediaFolders = { "/media/ann", "/run/media/ann" };
    return probe;
}
} // namespace

// Six lines give four entries: the blank line and the one with too few fields are dropped. \040 is
// octal for 32, a space; \011 is 9, a tab; \134 is 92, a backslash.
TEST (MountTable, ParsesFieldsAndDecodesOctalEscapes)
{
    const auto entries = kor::MountTable::parse ("/dev/sda1 / ext4 rw,relatime 0 0\n"
                                                 "/dev/sdb1 /media/ann/My\\040Disk vfat rw 0 0\n"
                                                 "server:/a\\134b /mnt/back\\011slash nfs4 rw 0 0\n"
                                                 "\n"
                                                 "short line\n"
                                                 "/dev/sdc1 /mnt/bad\\09x ext4 rw 0 0\n");
    // Stops the test on a wrong count, since the indexing below would run past the end.
    ASSERT_EQ (entries.size(), 4u);
    EXPECT_EQ (entries[0].mountPoint, "/");
    EXPECT_EQ (entries[0].type, "ext4");
    EXPECT_EQ (entries[1].mountPoint, "/media/ann/My Disk");
    EXPECT_EQ (entries[2].device, "server:/a\\b");
    EXPECT_EQ (entries[2].mountPoint, "/mnt/back\tslash");
    // Not an octal escape: kept as it stands.
    EXPECT_EQ (entries[3].mountPoint, "/mnt/bad\\09x");
}

// Of the sixteen mounts ten are listed. The kernel's own file systems, the squashfs loop mount and
// the gvfs mount appear nowhere, though sshfs, also a fuse type, counts as network.
TEST (MountTable, SortsADesktopTableIntoTheThreeLists)
{
    const auto table = R"(sysfs /sys sysfs rw 0 0
proc /proc proc rw 0 0
udev /dev devtmpfs rw 0 0
tmpfs /run tmpfs rw 0 0
/dev/nvme0n1p1 / ext4 rw 0 0
/dev/nvme0n1p2 /home ext4 rw 0 0
/dev/nvme0n1p3 /boot/efi vfat rw 0 0
/dev/loop3 /snap/core/123 squashfs ro 0 0
/dev/sdb1 /media/ann/STICK vfat rw 0 0
/dev/sdc1 /run/media/ann/Camera exfat rw 0 0
/dev/sdd1 /media/bob/Other ext4 rw 0 0
/dev/sr0 /media/ann/Film iso9660 ro 0 0
nas:/music /mnt/music nfs4 rw 0 0
//nas/share /mnt/share cifs rw 0 0
ann@host:/srv /home/ann/remote fuse.sshfs rw 0 0
gvfsd-fuse /run/user/1000/gvfs fuse.gvfsd-fuse rw 0 0
)";
    const auto lists = kor::MountTable::classify (kor::MountTable::parse (table), desktopProbe());

    // Another user's media folder is no removable place of ours: the disk is not flagged, so
    // it is local.
    EXPECT_EQ (namesOf (lists.local), (std::vector<std::string> { "/ [Hard Drive]", "/home [Data]",
                                                                  "/boot/efi [Hard Drive]", "/media/bob/Other [Hard Drive]" }));
    EXPECT_EQ (namesOf (lists.removable), (std::vector<std::string> { "/media/ann/STICK [STICK]",
                                                                      "/run/media/ann/Camera [External drive]",
                                                                      "/media/ann/Film [CD/DVD drive]" }));
    EXPECT_EQ (namesOf (lists.network), (std::vector<std::string> { "/mnt/music [Network]", "/mnt/share [Network]",
                                                                    "/home/ann/remote [Network]" }));
    // The first half of an entry is the bare folder, without the label in brackets.
    EXPECT_EQ (lists.local[1].first, juce::File ("/home"));
}

TEST (MountTable, ContainerTableHasRootAloneAndLaterMountsHideEarlierOnes)
{
    const auto table = R"(overlay / overlay rw 0 0
proc /proc proc rw 0 0
/dev/vda1 /etc/hosts ext4 rw 0 0
/dev/vda1 /data ext4 rw 0 0
/dev/sdb1 /data ext4 rw 0 0
)";
    kor::MountTable::Probe probe = desktopProbe();
    const auto lists = kor::MountTable::classify (kor::MountTable::parse (table), probe);

    // The root is always listed, labelled by kind when it is no block device. /data was
    // mounted over by a removable disk.
    EXPECT_EQ (namesOf (lists.local), (std::vector<std::string> { "/ [Hard Drive]", "/etc/hosts [Hard Drive]" }));
    EXPECT_EQ (namesOf (lists.removable), (std::vector<std::string> { "/data [STICK]" }));
    EXPECT_TRUE (lists.network.empty());

    // Without a probe nothing is removable and nothing is labelled.
    const auto bare = kor::MountTable::classify (kor::MountTable::parse (table), {});
    // The later /data mount still hides the earlier one, so /data appears once, now as a local
    // disk.
    EXPECT_EQ (namesOf (bare.local), (std::vector<std::string> { "/ [Hard Drive]", "/etc/hosts [Hard Drive]", "/data [Hard Drive]" }));
    EXPECT_TRUE (bare.removable.empty());
}

TEST (Drives, LiveListsStartWithTheRootAndHoldOnlyFolders)
{
    const auto lists = kor::findDrives();
    ASSERT_FALSE (lists.local.empty());
    EXPECT_EQ (lists.local.front().first, juce::File ("/"));
    // The label depends on the machine, so only the text up to the bracket is compared.
    EXPECT_TRUE (lists.local.front().second.startsWith ("/ ["));

    // The network list is not checked: asking about a remote folder can block while its server
    // does not answer.
    for (const auto* list : { &lists.local, &lists.removable })
        for (const auto& e : *list)
            EXPECT_TRUE (e.first.isDirectory()) << e.first.getFullPathName();
}
