#pragma once

#include "look/QuorvelLook.h"

#include <gtest/gtest.h>

#include <utility>

namespace qrvtest
{

// A component drawn with the given look, removed from it again when the component goes.
template <typename ComponentType>
struct Themed : ComponentType
{
    template <typename... Args>
    Themed (juce::LookAndFeel& look, Args&&... args) : ComponentType (std::forward<Args> (args)...)
    {
        this->setLookAndFeel (&look);
    }

    ~Themed() override { this->setLookAndFeel (nullptr); }
};

// Tests of the application's look: the look itself and its palette colours.
class LookFixture : public testing::Test
{
protected:
    qrv::Look look;

    juce::Colour palette (int index, float shade = 0.5f) const { return look.getPaletteColour (index, shade); }
};

} // namespace qrvtest
