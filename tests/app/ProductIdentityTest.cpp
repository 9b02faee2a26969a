/*
 * Pins the fixed values of the product record and the paths and web address that depend on them.
 * The folder tests compare whole paths, since a changed path would make the application look
 * elsewhere for its data.
 */
#include "app/ProductIdentity.h"
#include "kor/core/Logger.h"

#include <gtest/gtest.h>

TEST (ProductIdentity, AppDataFolderReplacesBlanks)
{
    const auto product = qrv::getProductInfo();
    const auto base = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);

    // An empty sub-folder name gives the product's own folder, without a trailing slash.
    const auto folder = kor::getAppDataFolder (product, {});
    EXPECT_EQ (folder, base.getChildFile ("Ferrant_Audio/Quorvel"));
    EXPECT_FALSE (folder.getFullPathName().endsWithChar ('/'));
    EXPECT_EQ (kor::getAppDataFolder (product, "log"), base.getChildFile ("Ferrant_Audio/Quorvel/log"));

    // A changed copy shows that blanks become underscores in the product name and sub-folder too,
    // not just in the maker's name.
    auto spaced = product;
    spaced.name = "Quorvel Pro";
    EXPECT_EQ (kor::getAppDataFolder (spaced, "log files"), base.getChildFile ("Ferrant_Audio/Quorvel_Pro/log_files"));
    EXPECT_FALSE (folder.exists()); // nothing is created on disk
}

TEST (ProductIdentity, RecordValues)
{
    const auto product = qrv::getProductInfo();
    EXPECT_STREQ (product.name, "Quorvel");
    EXPECT_STREQ (product.version, "1.0.0");
    EXPECT_STREQ (product.description, "Waveform audio player.");
    EXPECT_STREQ (product.maker, "Ferrant Audio");
    EXPECT_TRUE (juce::String (product.webAddress).startsWith ("https://"));

    // Only the hash's form is checked: seven lower-case hexadecimal digits.
    const juce::String hash (product.buildHash);
    EXPECT_EQ (hash.length(), 7);
    EXPECT_TRUE (hash.containsOnly ("0123456789abcdef"));
}

TEST (ProductIdentity, UpdateAddressHasOneSlashBeforeCurrent)
{
    // Passing false leaves any query parameters out of the text.
    const auto request = qrv::downloadBaseUrl.getChildURL ("current/version.json").toString (false);
    EXPECT_TRUE (request.startsWith ("https://"));
    EXPECT_TRUE (request.endsWith ("/Quorvel/current/version.json")) << request;
    EXPECT_FALSE (request.contains ("Quorvel//current"));
}
