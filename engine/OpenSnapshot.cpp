#include "engine/OpenSnapshot.h"

#include "kor/core/Logger.h"

#include <algorithm>

namespace qrv
{

namespace
{
juce::StringArray sortedNames (const std::vector<juce::File>& files)
{
    juce::StringArray names;

    for (const auto& file : files)
        names.add (file.getFileName());

    names.sort (false);
    return names;
}

// The names of one list that the other lacks, bracketed: "[a.wav]".
juce::StringArray namesMissingFrom (const juce::StringArray& names, const juce::StringArray& other)
{
    juce::StringArray missing;

    for (const auto& name : names)
        if (! other.contains (name))
            missing.add ("[" + name + "]");

    return missing;
}
} // namespace

ChangeSinceOpen findChangeSinceOpen (const OpenSnapshot& snapshot)
{
    ChangeSinceOpen result;
    const auto name = "[" + snapshot.file.getFileName() + "]";

    // What the system cannot tell of the file counts as unchanged: it is not opened anew on a guess.
    if (const auto now = kor::identifyFile (snapshot.file); now.has_value() && snapshot.identity.has_value() && *now != *snapshot.identity)
    {
        result.change = "The file " + name + " has changed since it was opened";
        return result;
    }

    const auto setChanged = [&] (const juce::String& what)
    {
        result.change = "The multi-mono set of " + name + " has changed since it was opened (" + what + ")";
        return result;
    };

    for (const auto& [member, identity] : snapshot.members)
    {
        const auto now = kor::identifyFile (member);

        if (! now.has_value())
            return setChanged ("[" + member.getFileName() + "] is gone");

        // Made unreadable in place, a member keeps its identity, yet an open now would pass it over.
        const bool changed = identity.has_value() && *now != *identity;

        if (changed || ! kor::mayReadFile (member))
        {
            // A member that the search would now pass over has left the set, which its user is
            // told with the reason: changed, it would still be one. What is wrong with it is told
            // here, not as a fault of an open.
            if (const auto* memo = snapshot.memo.get())
            {
                const kor::ScopedQuietLog quiet;
                const auto why = kor::whyNoSiblingFile (member, memo->bitsPerSample, memo->sampleRate, memo->dataLengthBytes);

                if (why.isNotEmpty())
                    return setChanged ("[" + member.getFileName() + "] is no longer in it: " + why);
            }

            return setChanged ("[" + member.getFileName() + "] has changed");
        }
    }

    if (snapshot.memo == nullptr)
        return result;

    // The search of the open once more, taking the files it judged at their word where they are
    // still as they were.
    std::vector<juce::File> files;
    std::vector<juce::String> channelNames;
    kor::SetSearchOptions options;
    options.known = snapshot.memo.get();

    {
        // The folder's other files are looked at, not opened: what is wrong with them is news only
        // when one of them is opened.
        const kor::ScopedQuietLog quiet;

        if (kor::findMultiMonoSet (snapshot.file, snapshot.searchMode, files, channelNames, options).stopped)
        {
            result.stopped = true;
            return result;
        }
    }

    const auto before = sortedNames (snapshot.found);
    const auto now = sortedNames (files);

    if (before == now)
        return result;

    if (const auto added = namesMissingFrom (now, before); ! added.isEmpty())
        return setChanged (added.joinIntoString (", ") + (added.size() == 1 ? " joins it" : " join it"));

    const auto left = namesMissingFrom (before, now);
    return setChanged (left.joinIntoString (", ") + (left.size() == 1 ? " is no longer in it" : " are no longer in it"));
}

} // namespace qrv
