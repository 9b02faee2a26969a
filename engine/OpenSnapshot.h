#pragma once

#include "kor/core/RegularFile.h"
#include "kor/metadata/MultiMonoSetSearch.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace qrv
{

// What an open saw of a file and of its multi-mono set, to tell later whether opening the file
// again would open something else: to its user a set is one file, and stems rendered again are
// a mix rendered again.
struct OpenSnapshot
{
    juce::File file;
    // The file as its open read it; nothing when the system could not tell.
    std::optional<kor::FileIdentity> identity;

    // The set search of the open, when it listed the folder: its mode, the set it found (before
    // the engine took the members that play) and what it learnt of the files it judged.
    int searchMode = kor::multiMonoSearchOff;
    std::vector<juce::File> found;
    std::shared_ptr<const kor::SetSearchMemo> memo;

    // The other members that play, each as its open read it.
    std::vector<std::pair<juce::File, std::optional<kor::FileIdentity>>> members;
};

// What about a file and its set has changed since its open: one sentence for the log (the file
// changed; a member changed, is gone, or left the set, with why; the folder now holds another
// set), or empty when the open would find what is open. The file and each member are looked at
// by name, and a member only read when it changed; the folder is listed once more, and only its
// files that are new or changed since the open are read. Runs on any thread; on a juce::Thread
// asked to stop it gives up (stopped) between the folder's files.
struct ChangeSinceOpen
{
    juce::String change;
    bool stopped = false;
};

ChangeSinceOpen findChangeSinceOpen (const OpenSnapshot& snapshot);

} // namespace qrv
