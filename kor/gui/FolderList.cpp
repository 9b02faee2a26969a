/*
 * Lists a folder in natural name order without holding up the message thread. A reader thread
 * queues sorted batches; a timer takes them one at a time, filters them and merges them into a
 * second list in short slices, then swaps that list in. Until the swap the shown entries stay
 * untouched. Starting, clearing or destroying drops a running reading by raising its stop flag,
 * and the listing ends once the reader is done and its queue is empty.
 */
#include "kor/gui/FolderList.h"

#include "kor/core/Logger.h"
#include "kor/core/ThreadKeeper.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <iterator>

namespace kor
{
namespace
{
// The reader hands over what it has at least this often, so a slow folder shows as it is read.
constexpr juce::uint32 handOverMs = 100;
// The message thread's merge interval, and the most of each tick it spends merging: the rest of
// the frame is the window's.
constexpr int tickMs = 15;
constexpr double mergeBudgetMs = 5.0;
// Steps of the merge between looks at the clock.
constexpr size_t stepsPerClockLook = 256;
} // namespace

// What the reader and the message thread share. The reader owns a reference of its own, so a
// listing that is dropped while its folder is still being read ends without anyone waiting.
struct FolderList::Reading
{
    std::atomic<bool> shouldStop { false };
    // Set last by the reader, after its final batch, the cap and any problem are stored, so
    // whoever sees it true finds them complete. A stopped reader leaves it false.
    std::atomic<bool> done { false };
    std::atomic<bool> capped { false };
    juce::CriticalSection lock;
    std::deque<std::vector<Entry>> batches;
    juce::String problem; // guarded by lock; read once done is set

    // Gives the oldest batch, or false when none waits. The lock covers only the move out of the
    // queue, so the reader is not held up while the batch is merged.
    bool takeBatch (std::vector<Entry>& batch)
    {
        const juce::ScopedLock sl (lock);

        if (batches.empty())
            return false;

        batch = std::move (batches.front());
        batches.pop_front();
        return true;
    }

    static void read (std::shared_ptr<Reading> self, juce::File folder, Options options, const ThreadKeeper::StopFlag& programEnds)
    {
        std::vector<Entry> batch;
        size_t listed = 0;
        auto lastHandOver = juce::Time::getMillisecondCounter();

        const auto handOver = [&]
        {
            // Sorted here, so that the message thread only merges.
            std::stable_sort (batch.begin(), batch.end(), comesBefore);
            const juce::ScopedLock sl (self->lock);
            self->batches.push_back (std::move (batch));
            // A moved-from vector has no promised content, so the next batch starts from a fresh
            // one.
            batch = {};
            lastHandOver = juce::Time::getMillisecondCounter();
        };

        const auto mustStop = [&] { return self->shouldStop.load() || programEnds.load(); };

        const auto take = [&] (Entry&& entry)
        {
            if (mustStop())
                return false;

            // Tested before the entry is added, so a folder holding exactly the maximum does not
            // count as capped; only one entry more does.
            if (listed == options.maximumEntries)
            {
                self->capped = true;
                return false;
            }

            batch.push_back (std::move (entry));
            ++listed;

            // Batches grow with the list, since each merge copies what is already listed. With
            // 1000 entries handed over, and limits that allow it, the next batch goes at 999, as
            // 1999 / 2 = 999. The inner jmax keeps the upper limit from falling below the lower.
            const auto wanted = juce::jlimit (options.firstBatch, juce::jmax (options.firstBatch, options.largestBatch), listed / 2);

            // The clock is looked at only when an entry arrives. The unsigned difference stays
            // right when the millisecond counter wraps round to 0.
            if (batch.size() >= wanted || juce::Time::getMillisecondCounter() - lastHandOver >= handOverMs)
                handOver();

            return true;
        };

        const auto problem = readEntries (folder, options, take);

        if (mustStop())
            return;

        if (! batch.empty())
            handOver();

        if (problem.isNotEmpty())
        {
            const juce::ScopedLock sl (self->lock);
            self->problem = problem;
        }

        self->done = true;
    }
};

FolderList::FolderList() = default;

FolderList::~FolderList()
{
    stop();
}

// Numbers compare by value, so "take2" comes before "take10", and case is ignored, so "A.wav" and
// "a.wav" rank equal. Sorting, merging and indexOf must share this order, or the binary search
// misses entries.
bool FolderList::comesBefore (const Entry& a, const Entry& b)
{
    return a.name.compareNatural (b.name) < 0;
}

void FolderList::start (const juce::File& folder, const Options& options)
{
    stop();
    m_entries.clear();
    m_entries.shrink_to_fit();
    m_capped = false;
    m_problem.clear();
    m_folder = folder;
    m_options = options;

    if (! folder.isDirectory())
    {
        m_problem = "cannot read " + folder.getFullPathName() + ": " + (folder.exists() ? "Not a directory" : "No such file or directory");

        if (onChanged)
            onChanged();

        return;
    }

    m_startedMs = juce::Time::getMillisecondCounterHiRes();
    auto reading = std::make_shared<Reading>();

    // The lambda holds copies of the folder and options and its own reference to the reading, so
    // the thread touches no member of this object.
    if (! ThreadKeeper::start ("kor_folder_read", [reading, folder, options] (const ThreadKeeper::StopFlag& programEnds)
                               { Reading::read (reading, folder, options, programEnds); }))
    {
        m_problem = "cannot read " + folder.getFullPathName() + ": no thread could be started";
        logFault ("The folder " + folder.getFullPathName().quoted() + " could not be read: no thread was started");
        return;
    }

    m_reading = std::move (reading);
    startTimer (tickMs);

    if (onChanged)
        onChanged();
}

// Ends the reading and any half-done merge but keeps the entries already shown. It does not wait:
// the reader notices the flag at its next entry. May be called with nothing running.
void FolderList::stop()
{
    stopTimer();
    dropMerge();

    if (m_reading != nullptr)
        m_reading->shouldStop = true;

    m_reading.reset();
}

void FolderList::clear()
{
    stop();
    m_entries.clear();
    m_entries.shrink_to_fit();
    m_folder = juce::File();

    if (onChanged)
        onChanged();
}

// Searches the shown entries only, not a batch still being merged. The binary search finds the
// first name of equal rank; the loop then walks the equal ones for the exact spelling, so "a.wav"
// is found behind "A.wav". Gives -1 when there is none.
int FolderList::indexOf (const juce::String& name) const
{
    Entry key;
    key.name = name;
    const auto found = std::lower_bound (m_entries.begin(), m_entries.end(), key, comesBefore);

    for (auto it = found; it != m_entries.end() && ! comesBefore (key, *it); ++it)
        if (it->name == name)
            return (int) std::distance (m_entries.begin(), it);

    return -1;
}

void FolderList::timerCallback()
{
    if (m_reading == nullptr)
    {
        stopTimer();
        return;
    }

    // Read before taking a batch: once the reader is done, every batch is in the queue.
    const auto done = m_reading->done.load();

    // A merge left over from an earlier tick goes on where it stopped; a new batch is taken only
    // when none is under way.
    if (! m_merging)
    {
        if (! m_reading->takeBatch (m_incoming))
        {
            if (done)
                finish();

            return;
        }

        m_merging = true;
        m_checked = m_kept = 0;
        m_fromEntries = m_fromIncoming = 0;
    }

    if (continueMerge (juce::Time::getMillisecondCounterHiRes() + mergeBudgetMs))
    {
        // Called while the old entries are still in place, the last moment at which indexes into
        // them hold.
        if (onWillChange)
            onWillChange();

        m_entries.swap (m_merged);
        dropMerge();

        if (onChanged)
            onChanged();
    }
}

// Returns false when the deadline passes, with all positions kept in members, so the next tick
// resumes at the same entry; true once m_merged is complete.
bool FolderList::continueMerge (double deadlineMs)
{
    size_t steps = 0;
    // Looks at the clock on steps 0, 256, 512 and so on of each call.
    const auto overTime = [&] { return steps++ % stepsPerClockLook == 0 && juce::Time::getMillisecondCounterHiRes() >= deadlineMs; };

    // The filter is held by pointer and asked on the message thread during later ticks, so it must
    // outlive the reading.
    if (const auto* filter = m_options.filter)
    {
        for (; m_checked < m_incoming.size(); ++m_checked)
        {
            if (overTime())
                return false;

            auto& e = m_incoming[m_checked];

            if (e.isDirectory ? filter->isDirectorySuitable (e.file) : filter->isFileSuitable (e.file))
            {
                // Kept entries close up in place: if the first and third of three pass, the third
                // moves to index 1 and the batch shrinks to 2. The test avoids moving an entry
                // onto itself.
                if (m_kept != m_checked)
                    m_incoming[m_kept] = std::move (e);

                ++m_kept;
            }
        }

        m_incoming.resize (m_kept);
        m_checked = m_kept;
    }

    if (m_entries.empty())
    {
        m_merged = std::move (m_incoming);
        return true;
    }

    if (m_merged.empty())
        m_merged.reserve (m_entries.size() + m_incoming.size());

    // What is listed is copied, as it is still shown; the batch is moved. On equal names the
    // entry listed first stays first.
    while (m_fromEntries < m_entries.size() || m_fromIncoming < m_incoming.size())
    {
        if (overTime())
            return false;

        if (m_fromEntries == m_entries.size()
            || (m_fromIncoming < m_incoming.size() && comesBefore (m_incoming[m_fromIncoming], m_entries[m_fromEntries])))
            m_merged.push_back (std::move (m_incoming[m_fromIncoming++]));
        else
            m_merged.push_back (m_entries[m_fromEntries++]);
    }

    return true;
}

// Fresh vectors also release the old list, which the swap left in m_merged.
void FolderList::dropMerge()
{
    m_merging = false;
    m_incoming = {};
    m_merged = {};
    m_checked = m_kept = 0;
    m_fromEntries = m_fromIncoming = 0;
}

void FolderList::finish()
{
    // Everything needed from the reading is copied out before stop() lets go of it.
    m_capped = m_reading->capped.load();

    {
        const juce::ScopedLock sl (m_reading->lock);

        if (m_reading->problem.isNotEmpty())
            m_problem = "cannot read " + m_folder.getFullPathName() + ": " + m_reading->problem;
    }

    stop();

    if (m_problem.isNotEmpty())
        logFault ("The folder lists nothing: " + m_problem);

    if (m_capped)
        logFault ("The folder " + m_folder.getFullPathName().quoted() + " holds more than " + juce::String ((juce::int64) m_options.maximumEntries)
                  + " entries; the list shows the first of them");

    logDebug ("Folder listed: " + m_folder.getFullPathName().quoted() + ", " + juce::String (size()) + " entries in "
              + juce::String (juce::roundToInt (juce::Time::getMillisecondCounterHiRes() - m_startedMs)) + " ms");

    if (onChanged)
        onChanged();

    if (onFinished)
        onFinished();
}

} // namespace kor
