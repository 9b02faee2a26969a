#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <functional>
#include <memory>
#include <vector>

namespace kor
{

// The entries of one folder, read on a thread of their own and handed to the message thread in
// sorted batches, which a timer merges into the list: a few milliseconds of merging per tick, so
// that a big batch is spread over several ticks, and at most one batch completed per tick. The message thread never
// waits on the file system: the reader holds the shared lock only to hand over a batch, and a
// listing that is replaced or destroyed is told to stop and left to end on its own (its thread is
// kept by ThreadKeeper, which joins it once it has ended, and at the latest when the program ends).
//
// The order and the choice of entries are those of the framework's DirectoryContentsList: names
// in natural order (compareNatural), folders among the files; hidden entries skipped on request;
// files kept by the filter's isFileSuitable, folders by its isDirectorySuitable.
class FolderList : private juce::Timer
{
public:
    struct Entry
    {
        juce::File file;
        juce::String name;
        juce::int64 size = 0;
        juce::Time modified;
        bool isDirectory = false;
        // False for a name whose bytes are no UTF-8: the name then holds those bytes escaped
        // ("\xff"), and the file (named after that text) is not the entry's.
        bool nameIsUtf8 = true;
    };

    struct Options
    {
        bool includeFiles = true;
        bool includeDirectories = true;
        bool ignoreHidden = true;
        // Not owned; read on the message thread only, so it may be replaced between listings.
        const juce::FileFilter* filter = nullptr;
        // A folder with more entries lists this many and logs a fault.
        size_t maximumEntries = 1000000;
        // The first batch's size; later ones grow with what was read, up to largestBatch, so a
        // big folder costs few merges while a small one shows at once.
        size_t firstBatch = 1024;
        size_t largestBatch = 65536;
    };

    FolderList();
    ~FolderList() override;

    // Starts reading the folder again from the beginning, dropping what was listed.
    void start (const juce::File& folder, const Options& options);
    // Stops reading; what was merged so far stays.
    void stop();
    void clear();

    const juce::File& getFolder() const noexcept { return m_folder; }
    const Options& getOptions() const noexcept { return m_options; }
    bool isLoading() const noexcept { return m_reading != nullptr; }
    bool wasCapped() const noexcept { return m_capped; }
    // Why the folder could not be read ("cannot read /a/b: Permission denied"), once the listing
    // has ended; empty when it could.
    const juce::String& getProblem() const noexcept { return m_problem; }

    int size() const noexcept { return (int) m_entries.size(); }
    const Entry& operator[] (int index) const { return m_entries[(size_t) index]; }
    // The index of the entry of this name, or -1.
    int indexOf (const juce::String& name) const;

    // The framework's order of two names.
    static bool comesBefore (const Entry& a, const Entry& b);

    // What keeps a file from being opened (mustExist) or written, as the end of a sentence that
    // names it ("it is a link to nothing", "cannot read /a/b: Permission denied"); empty when
    // nothing does. Every save screen checks the file it will write with it: besides what no
    // open takes (a FIFO, a device, a link to nothing or a loop), a read-only file and a folder
    // that is missing or not writable keep a file from being written. A mode that lets nobody
    // write counts even for the superuser. A folder counts as usable: what to do with it is the
    // caller's choice. Platform code; it looks at the file system on the calling thread.
    static juce::String whyNotUsable (const juce::File& file, bool mustExist);

    // Just before a batch is merged into the list (the list is still as it was shown), after each
    // batch merged, and once more when the listing is complete.
    std::function<void()> onWillChange;
    std::function<void()> onChanged;
    std::function<void()> onFinished;

private:
    struct Reading;

    // Reads the folder's entries as the framework's directory iterator finds them (links
    // followed; an entry whose target is gone counts as a file of no size), handing each kept one
    // to take until it returns false. Platform code; the system's reason when the folder could
    // not be opened, else empty.
    static juce::String readEntries (const juce::File& folder, const Options& options, const std::function<bool (Entry&&)>& take);

    void timerCallback() override;
    // Takes on the merge of a batch where the last tick left it, until the deadline (a
    // millisecond counter); true once the new list is whole in m_merged.
    bool continueMerge (double deadlineMs);
    void dropMerge();
    void finish();

    juce::File m_folder;
    Options m_options;
    std::shared_ptr<Reading> m_reading;
    std::vector<Entry> m_entries;
    // The batch being merged: the filter's pass over it (in place, m_checked of it seen, m_kept
    // kept), then the merge into a new list, which replaces m_entries when it is whole. The list
    // shown meanwhile stays as it was.
    bool m_merging = false;
    std::vector<Entry> m_incoming;
    size_t m_checked = 0, m_kept = 0;
    std::vector<Entry> m_merged;
    size_t m_fromEntries = 0, m_fromIncoming = 0;
    bool m_capped = false;
    juce::String m_problem;
    double m_startedMs = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FolderList)
};

} // namespace kor
