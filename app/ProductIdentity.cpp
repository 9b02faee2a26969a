/*
 * Builds the product's identity record and download address from fixed texts and macros.
 */
#include "app/ProductIdentity.h"

#include "BuildInfo.h"

namespace qrv
{

kor::ProductInfo getProductInfo()
{
    return { "Quorvel",
             "1.0.0",
             "Waveform audio player.",
             "Ferrant Audio",
             QUORVEL_LEGAL_NOTICE,
             QUORVEL_WEB_ADDRESS,
             QUORVEL_EMAIL,
             QUORVEL_BUILD_HASH };
}

// The pieces join at compile time, so the host macro must be a string literal.
const juce::URL downloadBaseUrl { "https://" QUORVEL_DOWNLOAD_HOST "/Quorvel/" };

} // namespace qrv
