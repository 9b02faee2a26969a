// Reading a sample library's folder and moving through its list, against `ls` and a short list.
//
//   BM_FolderList/files     kor::FolderList reads a folder of `files` empty ".wav" files to
//                              the end, the message loop merging its batches. Counters: entries,
//                              window_ms: the message thread's CPU milliseconds over the whole
//                              listing (what the window gave up), longest_tick_ms: the longest
//                              single turn of the loop that merged a batch.
//   BM_Ls/files                `ls -f` (the folder's own order, no sort) and `ls` (sorted) of the
//                              same folder, output read to the end: the outside reference.
//   BM_BrowserList/files       the open screen's browser over the folder, 600 x 400. One iteration:
//                              End, Home and a scroll to the bottom, each with the message-loop
//                              turn that follows it and a repaint. Counters: end_us, home_us,
//                              scroll_us: the thread's CPU microseconds per step.
//
// Compare BM_FolderList's real time with BM_Ls at 100,000 files, and end_us at 100,000 files
// with end_us at 16: a step at the end of the long list costs what it costs on the short one.

#include "kor/gui/FileBrowserList.h"
#include "kor/gui/FolderList.h"

#include <benchmark/benchmark.h>

#include <ctime>
#include <functional>
#include <map>

namespace
{
constexpr int viewWidth = 600;
constexpr int viewHeight = 400;

// The framework, set up once and never shut down (see LongListBench).
void framework()
{
    static auto* initialiser = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (initialiser);
}

// A folder of `files` empty ".wav" files, made once per size for the whole run.
juce::File folderOf (int files)
{
    static std::map<int, juce::File> folders;
    auto& folder = folders[files];

    if (folder == juce::File())
    {
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("FolderListingBench_" + juce::String (files));

        if (folder.getNumberOfChildFiles (juce::File::findFiles) != files)
        {
            folder.deleteRecursively();
            folder.createDirectory();
            juce::ChildProcess python;
            python.start (juce::StringArray { "/usr/bin/python3", "-c",
                                              "import sys, os\nos.chdir(sys.argv[1])\n"
                                              "for i in range(int(sys.argv[2])): open(f'take {i}.wav', 'w').close()\n",
                                              folder.getFullPathName(), juce::String (files) });
            python.waitForProcessToFinish (600000);
        }
    }

    return folder;
}

double threadMicroseconds()
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec * 1.0e6 + (double) now.tv_nsec / 1.0e3;
}

void BM_FolderList (benchmark::State& state)
{
    framework();
    const auto folder = folderOf ((int) state.range (0));
    double windowMs = 0.0, longestMs = 0.0;
    int entries = 0;

    for (auto _ : state)
    {
        kor::FolderList listing;
        listing.start (folder, {});

        while (listing.isLoading())
        {
            const auto start = threadMicroseconds();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
            const auto ms = (threadMicroseconds() - start) / 1000.0;
            windowMs += ms;
            longestMs = juce::jmax (longestMs, ms);
        }

        entries = listing.size();
    }

    state.counters["entries"] = entries;
    state.counters["window_ms"] = windowMs / (double) state.iterations();
    state.counters["longest_tick_ms"] = longestMs;
}

void BM_Ls (benchmark::State& state)
{
    const auto folder = folderOf ((int) state.range (0));
    const auto sorted = state.range (1) != 0;
    state.SetLabel (sorted ? "ls" : "ls -f");

    for (auto _ : state)
    {
        juce::ChildProcess ls;
        ls.start (sorted ? juce::StringArray { "ls", folder.getFullPathName() } : juce::StringArray { "ls", "-f", folder.getFullPathName() });
        benchmark::DoNotOptimize (ls.readAllProcessOutput().length());
    }
}

double timeStep (const std::function<void()>& step, juce::Component& view)
{
    const auto start = threadMicroseconds();
    step();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    juce::Image image (juce::Image::ARGB, viewWidth, viewHeight, true);
    juce::Graphics g (image);
    view.paintEntireComponent (g, true);
    return threadMicroseconds() - start;
}

void BM_BrowserList (benchmark::State& state)
{
    framework();
    const auto folder = folderOf ((int) state.range (0));
    kor::FileBrowserList browser (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles, folder, nullptr);
    browser.setBounds (0, 0, viewWidth, viewHeight);

    while (browser.getListing().isLoading())
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

    auto& list = browser.getList();
    list.selectRow (0);
    double endUs = 0.0, homeUs = 0.0, scrollUs = 0.0;

    for (auto _ : state)
    {
        endUs += timeStep ([&] { list.keyPressed (juce::KeyPress (juce::KeyPress::endKey)); }, browser);
        homeUs += timeStep ([&] { list.keyPressed (juce::KeyPress (juce::KeyPress::homeKey)); }, browser);
        scrollUs += timeStep ([&] { list.getViewport()->setViewPosition (0, list.getViewport()->getViewedComponent()->getHeight()); }, browser);
    }

    const auto n = static_cast<double> (state.iterations());
    state.counters["rows"] = browser.getListing().size();
    state.counters["end_us"] = endUs / n;
    state.counters["home_us"] = homeUs / n;
    state.counters["scroll_us"] = scrollUs / n;
}
} // namespace

BENCHMARK (BM_FolderList)->Arg (100000)->Unit (benchmark::kMillisecond)->Iterations (3)->UseRealTime();
BENCHMARK (BM_Ls)->Args ({ 100000, 0 })->Args ({ 100000, 1 })->Unit (benchmark::kMillisecond)->Iterations (3)->UseRealTime();
BENCHMARK (BM_BrowserList)->Arg (16)->Arg (100000)->Unit (benchmark::kMillisecond)->Iterations (20);
