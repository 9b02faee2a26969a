#pragma once

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <memory>

namespace qrvtest
{

// Framework set-up for the whole test run; HOME points at a fresh temporary folder so that
// settings, logs and caches written by the code under test never reach the real user folder.
class JuceEnvironment : public testing::Environment
{
public:
    void SetUp() override;
    void TearDown() override;

    static const juce::File& getHome();

    // Whether a thread of the tests still runs after the tests (a request to a sound server left
    // waiting, a job that did not stop): the process then ends without its exit handlers, as the
    // program does, so that nothing such a thread uses is destroyed under it.
    static bool isAnythingLeftRunning();

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> m_juce;
};

// Runs the message loop for up to timeoutMs, or until the condition holds; true when it held.
bool runMessageLoopUntil (const std::function<bool()>& condition, int timeoutMs);

// Runs the message loop until every message posted so far has been delivered (the queue is first
// in, first out), for up to timeoutMs; true when they were.
bool drainPostedCalls (int timeoutMs = 5000);

// Polls the condition every millisecond for up to timeoutMs, without running the message loop (for
// work done by other threads); true when it held.
bool waitFor (const std::function<bool()>& condition, int timeoutMs = 10000);

} // namespace qrvtest
