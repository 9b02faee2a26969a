#pragma once

#include "kor/core/ProductInfo.h"

#include <juce_core/juce_core.h>

namespace qrv
{

// The product's identity record, built from the same constant texts wherever it is needed.
kor::ProductInfo getProductInfo();

// The maker's download server with the product's path; the update check asks below it.
extern const juce::URL downloadBaseUrl;

} // namespace qrv
