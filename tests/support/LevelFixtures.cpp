/*
 * Makes a test's WAV file by running a short Python script, which gets the file's name, rate,
 * length, channel count and sample expression as arguments.
 */
#include "support/LevelFixtures.h"

#include <gtest/gtest.h>

namespace qrvtest
{

juce::File writeLevelFixture (const FixtureFolder& folder, const juce::String& name, int rate, int frames,
                              int channels, const std::string& expression)
{
    const bool written = folder.python (R"PY(
import sys, wave, numpy as np
name, rate, frames, channels, expression = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), sys.argv[5]
i = np.arange(frames)
data = np.zeros((frames, channels), dtype='<i2')
for c in range(channels):
    data[:, c] = np.broadcast_to(np.asarray(eval(expression), dtype=np.int64), (frames,))
w = wave.open(name, 'wb')
w.setnchannels(channels); w.setsampwidth(2); w.setframerate(rate)
w.writeframes(data.tobytes())
w.close()
)PY", { name.toStdString(), std::to_string (rate), std::to_string (frames), std::to_string (channels), expression });

    // A failed write marks the test as failed but lets it go on, so the caller gets the File even
    // if nothing was written.
    EXPECT_TRUE (written) << "Python could not write " << name;
    return folder.file (name);
}

} // namespace qrvtest
