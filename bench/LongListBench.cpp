// Keys and scrolls at the end of the metadata panel's longest lists, against short lists and
// against the framework's own tree view.
//
//   BM_MetadataTree/cues       the panel's tree over a readable cue list of `cues` cue points (each
//                              a node with three values: four rows a cue), everything open, in a
//                              760 x 400 view. One iteration: End, Home and a scroll to the bottom,
//                              each with the message-loop turn that follows it and a repaint of the
//                              view. Counters: rows, end_us, home_us, scroll_us: the thread's CPU
//                              microseconds per step.
//   BM_FrameworkTree/cues      the same steps on the framework's juce::TreeView with items of the
//                              same rows and heights: the outside reference. Its step from one row
//                              to the next counts the rows before it, so it is run on short lists
//                              only (its times grow with the square of the rows).
//
// Compare end_us at 16,384 cues (65,540 rows) with end_us at 16 cues: ours stays flat; the
// framework's grows about sixteen times for four times the rows.
//
//   BM_OpenEverything/rows     the panel's "open everything" (its collapse button) on a raw tree of
//                              an object-based master of about `rows` rows (ADM elements of eight
//                              rows each), from its default expansion, in a 760 x 420 panel, the
//                              message loop run until the tree says it is open; then closed again
//                              (the button once more). Counters:
//                                rows          the rows open
//                                us_per_row    wall-clock microseconds per row of the opening, the
//                                              pauses between its slices included
//                                cpu_us_per_row the window thread's CPU microseconds per row
//                                copy_us_per_row the outside reference: the framework's copy of the
//                                              same value tree (createCopy), per row
//                                x_copy        us_per_row / copy_us_per_row
//                                longest_slice_ms the longest stretch the opening held the thread
//                                              between two returns to its event loop
//                                mb_before, mb_open, mb_closed the process's resident memory before
//                                              the opening, with the tree open, and after closing
//                                              it; closed_minus_before_mb the difference
//
// us_per_row at 500,000 rows against 1,000 and 100,000 shows whether the opening stays linear.

#include "ui/panels/MetadataPanel.h"

#include "look/QuorvelLook.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <functional>

namespace
{
constexpr int viewWidth = 760;
constexpr int viewHeight = 400;

// The framework, set up once and never shut down: at exit its list of objects to delete at
// shut-down, made after the set-up, is gone before a static set-up's end would walk it.
void framework()
{
    static auto* initialiser = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (initialiser);
}

// A readable tree as the metadata model builds it for a file of many cue points: a section of
// nodes, each with its values.
juce::ValueTree makeCueList (int cues)
{
    juce::ValueTree root ("display"), section ("Cue List");

    for (int i = 0; i < cues; ++i)
    {
        juce::ValueTree cue ("Cue " + juce::String (i));
        cue.setProperty ("Position", "00:00:" + juce::String (i % 60).paddedLeft ('0', 2) + ".000", nullptr);
        cue.setProperty ("Label", "Marker " + juce::String (i + 1), nullptr);
        cue.setProperty ("Identifier", i + 1, nullptr);
        section.appendChild (cue, nullptr);
    }

    root.appendChild (section, nullptr);
    return root;
}

// The thread's CPU time in microseconds: the message loop's turn sleeps when nothing is left for it.
double threadMicroseconds()
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec * 1.0e6 + (double) now.tv_nsec / 1.0e3;
}

// The window thread's microseconds for one step, what it leaves for the message loop, and the
// repaint of the view.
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

template <class Tree>
void runSteps (benchmark::State& state, Tree& tree, int rows)
{
    double endUs = 0.0, homeUs = 0.0, scrollUs = 0.0;
    auto* viewport = tree.getViewport();

    for (auto _ : state)
    {
        endUs += timeStep ([&] { tree.keyPressed (juce::KeyPress (juce::KeyPress::endKey)); }, tree);
        homeUs += timeStep ([&] { tree.keyPressed (juce::KeyPress (juce::KeyPress::homeKey)); }, tree);
        scrollUs += timeStep ([&] { viewport->setViewPosition (0, viewport->getViewedComponent()->getHeight()); }, tree);
    }

    const auto n = static_cast<double> (state.iterations());
    state.counters["rows"] = rows;
    state.counters["end_us"] = endUs / n;
    state.counters["home_us"] = homeUs / n;
    state.counters["scroll_us"] = scrollUs / n;
}

void BM_MetadataTree (benchmark::State& state)
{
    framework();
    const auto tree = makeCueList (static_cast<int> (state.range (0)));
    qrv::MetadataTreeItem root (tree, { juce::Colours::grey, juce::Colours::white, {}, {}, juce::Colours::black, juce::Colours::blue });
    qrv::MetadataPanel::MetadataTreeView view;
    view.setRootItemVisible (false);
    view.setBounds (0, 0, viewWidth, viewHeight);
    view.setRootItem (&root);

    // Everything open, as the panel opens a readable tree.
    std::vector<kor::IndexedTreeItem*> pending { &root };

    while (! pending.empty())
    {
        auto* item = pending.back();
        pending.pop_back();
        item->setOpen (true);

        for (int i = 0; i < item->getNumSubItems(); ++i)
            if (item->getSubItem (i)->mightContainSubItems())
                pending.push_back (item->getSubItem (i));
    }

    runSteps (state, view, view.getNumRowsInTree());
    view.setRootItem (nullptr);
}

// The framework's tree with the same rows: a node per cue holding three plain value rows.
struct PlainItem : juce::TreeViewItem
{
    explicit PlainItem (int subItems = 0)
    {
        for (int i = 0; i < subItems; ++i)
            addSubItem (new PlainItem());
    }

    bool mightContainSubItems() override { return getNumSubItems() > 0; }
    int getItemHeight() const override { return 20; }
    void paintItem (juce::Graphics& g, int width, int height) override
    {
        g.setColour (juce::Colours::white);
        g.drawText ("value", 5, 0, width - 5, height, juce::Justification::centredLeft, true);
    }
};

void BM_FrameworkTree (benchmark::State& state)
{
    framework();
    const auto cues = static_cast<int> (state.range (0));
    PlainItem root, *section = new PlainItem();
    root.addSubItem (section);

    for (int i = 0; i < cues; ++i)
        section->addSubItem (new PlainItem (3));

    juce::TreeView view;
    view.setRootItemVisible (false);
    view.setDefaultOpenness (true);
    view.setBounds (0, 0, viewWidth, viewHeight);
    view.setRootItem (&root);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

    runSteps (state, view, view.getNumRowsInTree());
    view.setRootItem (nullptr);
}
// A raw tree as the reader makes it for an object-based master: "FileData", then "MetaData" >
// "Chunks" with a format chunk and an axml chunk whose document holds ADM elements of eight rows
// each (the element, its four values, a block with its two values), about `rows` rows in all.
juce::ValueTree makeRawTree (int rows)
{
    juce::ValueTree root ("master.wav"), fileData ("FileData"), metadata ("MetaData"), chunks ("Chunks");
    fileData.setProperty ("file_path", "/tmp/master.wav", nullptr);
    juce::ValueTree format ("fmt");
    format.setProperty ("num_channels", 16, nullptr);
    format.setProperty ("sample_rate", 48000, nullptr);
    chunks.appendChild (format, nullptr);

    juce::ValueTree axml ("axml"), document ("audioFormatExtended");

    for (int i = 0; i < rows / 8; ++i)
    {
        juce::ValueTree element ("audioChannelFormat");
        element.setProperty ("audioChannelFormatID", "AC_0003" + juce::String::toHexString (i).paddedLeft ('0', 4), nullptr);
        element.setProperty ("audioChannelFormatName", "Channel " + juce::String (i), nullptr);
        element.setProperty ("typeLabel", "0003", nullptr);
        element.setProperty ("typeDefinition", "Objects", nullptr);
        juce::ValueTree block ("audioBlockFormat");
        block.setProperty ("audioBlockFormatID", "AB_0003" + juce::String::toHexString (i).paddedLeft ('0', 4) + "_00000001", nullptr);
        block.setProperty ("gain", "1", nullptr);
        element.appendChild (block, nullptr);
        document.appendChild (element, nullptr);
    }

    axml.appendChild (document, nullptr);
    chunks.appendChild (axml, nullptr);
    metadata.appendChild (chunks, nullptr);
    root.appendChild (fileData, nullptr);
    root.appendChild (metadata, nullptr);
    return root;
}

double residentMegabytes()
{
    const auto status = juce::File ("/proc/self/status").loadFileAsString();
    const auto line = status.fromFirstOccurrenceOf ("VmRSS:", false, false).upToFirstOccurrenceOf ("\n", false, false);
    return line.trim().getDoubleValue() / 1024.0;
}

double secondsSince (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

// Runs the message loop until the condition holds; the longest time one turn of it took, in
// milliseconds (a turn returns when the loop waits for events again).
double runUntil (const std::function<bool()>& done)
{
    double longest = 0.0;

    while (! done())
    {
        const auto start = std::chrono::steady_clock::now();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        longest = juce::jmax (longest, 1000.0 * secondsSince (start));
    }

    return longest;
}

void BM_OpenEverything (benchmark::State& state)
{
    framework();
    // The program's own look: its fonts are what the rows are measured with.
    static auto* look = new qrv::Look();
    juce::LookAndFeel::setDefaultLookAndFeel (look);

    const auto tree = makeRawTree (static_cast<int> (state.range (0)));
    double openSeconds = 0.0, cpuMicroseconds = 0.0, copySeconds = 0.0, longestSlice = 0.0;
    double before = 0.0, open = 0.0, closed = 0.0;
    int rows = 0;

    {
        qrv::MetadataPanel panel;
        panel.setSize (viewWidth, 420);

        for (auto _ : state)
        {
            panel.loadTree (tree);
            runUntil ([&] { return ! panel.isOpeningPending(); });
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
            before = residentMegabytes();

            const auto cpuStart = threadMicroseconds();
            const auto start = std::chrono::steady_clock::now();
            panel.toggleCollapse();
            const auto firstSlice = 1000.0 * secondsSince (start);
            const auto longestTurn = runUntil ([&] { return ! panel.isOpeningPending(); });
            longestSlice = juce::jmax (longestSlice, firstSlice, longestTurn);
            const auto seconds = secondsSince (start);
            cpuMicroseconds += threadMicroseconds() - cpuStart;
            openSeconds += seconds;
            state.SetIterationTime (seconds);
            rows = panel.getTreeView().getNumRowsInTree();
            open = residentMegabytes();

            const auto copyStart = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize (tree.createCopy());
            copySeconds += secondsSince (copyStart);

            panel.toggleCollapse();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
            closed = residentMegabytes();
        }

        panel.reset();
    }

    const auto n = static_cast<double> (state.iterations()) * rows;
    state.counters["rows"] = rows;
    state.counters["us_per_row"] = 1.0e6 * openSeconds / n;
    state.counters["cpu_us_per_row"] = cpuMicroseconds / n;
    state.counters["copy_us_per_row"] = 1.0e6 * copySeconds / n;
    state.counters["x_copy"] = openSeconds / copySeconds;
    state.counters["longest_slice_ms"] = longestSlice;
    state.counters["mb_before"] = before;
    state.counters["mb_open"] = open;
    state.counters["mb_closed"] = closed;
    state.counters["closed_minus_before_mb"] = closed - before;
}
} // namespace

BENCHMARK (BM_OpenEverything)->Arg (1000)->Arg (100000)->Arg (500000)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK (BM_MetadataTree)->Arg (16)->Arg (1024)->Arg (16384)->Unit (benchmark::kMillisecond)->Iterations (20);
BENCHMARK (BM_FrameworkTree)->Arg (16)->Arg (256)->Arg (1024)->Unit (benchmark::kMillisecond)->Iterations (5);
