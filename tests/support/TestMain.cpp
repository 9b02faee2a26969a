#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    testing::AddGlobalTestEnvironment (new qrvtest::JuceEnvironment());
    const int result = RUN_ALL_TESTS();

    // The results are written: a thread left behind must not see the statics destroyed under it.
    if (qrvtest::JuceEnvironment::isAnythingLeftRunning())
    {
        std::fflush (nullptr);
        std::_Exit (result);
    }

    return result;
}
