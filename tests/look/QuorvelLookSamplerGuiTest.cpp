/*
 * Shows a real window with the look's palette and command buttons, saves a snapshot as a PNG and
 * checks its pixels. The look comes from the shared holder, which installs it as the default
 * before the window is built. Sampler computes the swatch and button positions, and the test asks
 * it for the same rectangles, so layout and checks cannot drift apart. The snapshot is taken only
 * once the window is on screen.
 */
#include "app/CommandTable.h"
#include "kor/gui/DefaultLook.h"
#include "look/QuorvelLook.h"
#include "look/ResourceCache.h"
#include "support/PixelProbes.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace
{

using Palette = kor::Look::Palette;

// Throws for an unknown key, so a mistyped or removed command fails the test with its name instead
// of dereferencing null.
const kor::CommandEntry& row (const char* key)
{
    if (const auto* entry = qrv::findCommandEntry (key))
        return *entry;

    throw std::runtime_error (std::string ("no row ") + key);
}

constexpr int swatchSize = 24, buttonSize = 40, margin = 10;

// A window's worth of the look: a title in the default face, the palette as swatches and a row
// of command buttons, some toggled on, on the window background.
class Sampler : public juce::Component
{
public:
    // The array order fixes the positions: the constructor, buttonBounds and the test's loop all
    // count through it from 0. A key that appears twice shows its off and on states side by side.
    struct Button { const char* key; bool toggled; };
    static constexpr Button buttons[] = {
        { "play", false }, { "stop", false }, { "stop", true }, { "loop", true }, { "loop", false },
        { "follow", true }, { "show_timestamp", false }, { "show_timestamp", true }, { "show_timecode", true },
        { "rewind", false }, { "fast_forward", false }, { "mute", false },
    };

    explicit Sampler (const qrv::Look& look) : m_look (look)
    {
        m_title.setText ("Quorvel look: palette and command buttons", juce::dontSendNotification);
        m_title.setFont (juce::Font (look.getMetrics().fontHeight * 1.4f));
        addAndMakeVisible (m_title);

        const auto iconColour = look.getPaletteColour (Palette::track);

        for (const auto& b : buttons)
        {
            // The new slot is an empty pointer that createCommandButton fills. The reference is
            // good only until the next emplace_back, which may move the vector's storage.
            auto& button = m_buttons.emplace_back();
            look.createCommandButton (button, row (b.key), iconColour, {});
            button->setToggleState (b.toggled, juce::dontSendNotification);
            addAndMakeVisible (*button);
        }

        // Comes last because it triggers resized, which places the buttons created above. The 12
        // buttons are wider than 15 swatches (480 against 360), so the size is 500 x 158.
        setSize (2 * margin + juce::jmax (15 * swatchSize, (int) std::size (buttons) * buttonSize),
                 4 * margin + 30 + 2 * swatchSize + buttonSize);
    }

    // Fifteen swatches to a row. Index 17 is column 2 of row 1: x = 10 + 48 = 58, y = 20 + 30 + 24
    // = 74. The height set in the constructor has room for two rows, so for up to 30 entries.
    juce::Rectangle<int> swatchBounds (int index) const
    {
        return { margin + (index % 15) * swatchSize, 2 * margin + 30 + (index / 15) * swatchSize, swatchSize, swatchSize };
    }

    // Buttons repeat every 40 pixels but are 36 wide, which leaves a gap of 4 and keeps one icon's
    // pixels out of the next one's area.
    juce::Rectangle<int> buttonBounds (int index) const
    {
        return { margin + index * buttonSize, 3 * margin + 30 + 2 * swatchSize, buttonSize - 4, buttonSize - 4 };
    }

    juce::DrawableButton& getButton (int index) { return *m_buttons[(size_t) index]; }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (findColour (juce::ResizableWindow::backgroundColourId));

        for (int i = 0; i < Palette::numEntries; ++i)
        {
            g.setColour (m_look.getPaletteColour (i));
            // The inset lets the background show between neighbours of the same colour; the centre
            // that the test probes stays covered.
            g.fillRect (swatchBounds (i).reduced (2));
        }
    }

    void resized() override
    {
        m_title.setBounds (margin, margin, getWidth() - 2 * margin, 30);

        for (size_t i = 0; i < m_buttons.size(); ++i)
            m_buttons[i]->setBounds (buttonBounds ((int) i));
    }

private:
    // Only a reference: the look must outlive the sampler.
    const qrv::Look& m_look;
    juce::Label m_title;
    std::vector<std::unique_ptr<juce::DrawableButton>> m_buttons;
};

// Wants an exact ARGB match, so the blended pixels at an icon's edges don't count.
int countInArea (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    int count = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += image.getPixelAt (x, y).getARGB() == colour.getARGB() ? 1 : 0;

    return count;
}

} // namespace

TEST (LookSampler, WindowShowsThePaletteAndTheCommandButtons)
{
    qrv::ResourceCache::deleteInstance();
    // Declared before the window, so that the look is destroyed after the components that use it.
    auto holder = kor::DefaultLook<qrv::Look>::getInstance();
    auto& look = holder->getLook();

    juce::DocumentWindow window ("Quorvel look sampler",
                                 juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                                 0);
    auto* sampler = new Sampler (look);
    // The window now owns the sampler and takes its size from it. The raw pointer stays usable for
    // as long as the window keeps this content.
    window.setContentOwned (sampler, true);
    window.setUsingNativeTitleBar (true);
    window.setVisible (true);
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return sampler->isShowing() && window.getPeer() != nullptr; }, 10000));

    // At scale 1 the sampler's coordinates are also the image's, so its rectangles can be used for
    // probing.
    const auto image = sampler->createComponentSnapshot (sampler->getLocalBounds(), true, 1.0f);
    const auto folder = qrvtest::screenshotFolder();
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("LookSampler.png");
    // FileOutputStream appends to an existing file, so a picture from an earlier run has to go
    // first.
    file.deleteFile();
    {
        // The block closes the stream, and so flushes the file, before the checks begin.
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
    }

    // The window background is the palette's shade1, not the library's window background.
    EXPECT_EQ (image.getPixelAt (2, 2).getARGB(), 0xff1a1a1au);
    EXPECT_EQ (image.getPixelAt (image.getWidth() - 3, image.getHeight() - 3).getARGB(), 0xff1a1a1au);

    for (int i = 0; i < Palette::numEntries; ++i)
    {
        const auto centre = sampler->swatchBounds (i).getCentre();
        EXPECT_EQ (image.getPixelAt (centre.x, centre.y).getARGB(), look.getPalette()[i].getARGB()) << "swatch " << i;
    }

    // Icons in the track colour; an icon without an off picture (timestamp, rewind, fast forward)
    // is red until toggled.
    const auto track = look.getPaletteColour (Palette::track);
    const auto red = look.getPaletteColour (Palette::red);
    int index = 0;

    for (const auto& b : Sampler::buttons)
    {
        SCOPED_TRACE (std::string (b.key) + (b.toggled ? " on" : " off"));
        const auto area = sampler->buttonBounds (index++);
        // For example, show_timestamp must be red when off and in the track colour when on. Each
        // icon is also checked for not containing the other colour at all.
        const bool redIcon = row (b.key).getToggledIcon().isEmpty() && ! b.toggled;
        EXPECT_GT (countInArea (image, area, redIcon ? red : track), 10);
        EXPECT_EQ (countInArea (image, area, redIcon ? track : red), 0);
    }

    window.setVisible (false);
}
