/*
 * Sets up the application's logger twice and reads both log files back from disk. After each
 * set-up, getLogger and JUCE's process-wide current logger name the same object. Replacing it
 * closes the first file with the end banner, while the second stays open until the application is
 * destroyed.
 */
#include "app/ProductIdentity.h"
#include "app/QuorvelApplication.h"

#include <gtest/gtest.h>

using qrv::QuorvelApplication;

// A second set-up starts a new file and ends the previous one with its end banner.
TEST (LogSetup, SecondSetUpEndsThePreviousLog)
{
    auto app = std::make_unique<QuorvelApplication>();

    app->initialiseLogger();
    auto* first = app->getLogger();
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (juce::Logger::getCurrentLogger(), first);
    // Copied by value before the second set-up, so later checks need nothing from the first
    // logger.
    const juce::File firstFile = first->getLogFile();
    EXPECT_EQ (firstFile.getParentDirectory(), kor::getAppDataFolder (qrv::getProductInfo(), "log"));

    app->initialiseLogger();
    ASSERT_NE (app->getLogger(), nullptr);
    EXPECT_EQ (juce::Logger::getCurrentLogger(), app->getLogger());
    const juce::File secondFile = app->getLogger()->getLogFile();
    // With one shared file, the end-banner checks below would contradict each other.
    ASSERT_NE (secondFile, firstFile);

    const juce::String endBanner = "|                        ---- END OF LOG ----                            |";
    const juce::String firstText = firstFile.loadFileAsString();
    EXPECT_TRUE (firstText.contains ("LOG  | Initialising Quorvel...\r\n"));
    EXPECT_TRUE (firstText.trimEnd().endsWith (juce::String::repeatedString ("=", 74)));
    EXPECT_TRUE (firstText.contains (endBanner));

    const juce::String secondText = secondFile.loadFileAsString();
    EXPECT_TRUE (secondText.contains ("---- START OF LOG ----"));
    // Untrimmed on purpose: the message is on disk, line break included, while its logger is still
    // open.
    EXPECT_TRUE (secondText.endsWith ("LOG  | Initialising Quorvel...\r\n"));
    EXPECT_FALSE (secondText.contains (endBanner));

    // The application's destruction ends the second log too.
    app.reset();
    EXPECT_EQ (juce::Logger::getCurrentLogger(), nullptr);
    EXPECT_TRUE (secondFile.loadFileAsString().contains (endBanner));
}
