#include "ui/settings/OptionEditors.h"
#include "ui/settings/SettingsFixture.h"

#include <gtest/gtest.h>

using qrvtest::findAll;
using qrvtest::findEditor;

namespace
{
class OptionEditors : public qrvtest::SettingsFixture
{
protected:
    template <class Type>
    Type& child (juce::Component& editor)
    {
        auto found = findAll<Type> (editor);
        jassert (! found.empty());
        return *found.front();
    }

    // A press on the editor as the mouse would deliver it, with these buttons and keys held.
    static void press (juce::Component& editor, juce::ModifierKeys mods)
    {
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        const juce::Point<float> where (editor.getWidth() - 20.0f, 10.0f);
        const auto now = juce::Time::getCurrentTime();
        juce::MouseEvent e (source, where, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &editor, &editor, now, where, now, 1, false);
        editor.mouseDown (e);
    }
};

TEST_F (OptionEditors, ChoiceShowsAndStoresTheItemIndex)
{
    auto& page = makePanel().getAnalysisPage();
    auto* meterDecay = findEditor (page, "Meter Decay");
    auto* spectrumDecay = findEditor (page, "Spectrum Decay");
    auto* windowing = findEditor (page, "Windowing Method");
    ASSERT_TRUE (meterDecay != nullptr && spectrumDecay != nullptr && windowing != nullptr);

    auto& meterBox = child<juce::ComboBox> (*meterDecay);
    auto& windowBox = child<juce::ComboBox> (*windowing);
    EXPECT_EQ (windowBox.getNumItems(), 8);
    EXPECT_EQ (windowBox.getItemText (7), "Kaiser");

    // Text from the settings file, as loaded: the default windowing "7".
    EXPECT_EQ (windowBox.getText(), "Kaiser");

    // A change elsewhere (menu, toolbar, command) moves the box; a text that is no item number
    // selects nothing.
    state().setProperty ("windowing", "2", nullptr);
    EXPECT_TRUE (qrvtest::runMessageLoopUntil ([&] { return windowBox.getText() == "Hann"; }, 3000));
    state().setProperty ("windowing", "Hann", nullptr);
    EXPECT_TRUE (qrvtest::runMessageLoopUntil ([&] { return windowBox.getSelectedId() == 0; }, 3000));

    // Picking an item stores its index as a number, under its own key only.
    state().setProperty ("spectrum_decay", "1", nullptr);
    meterBox.setSelectedId (2);
    EXPECT_TRUE (state().getProperty ("meter_decay").isInt());
    EXPECT_EQ ((int) state().getProperty ("meter_decay"), 1);
    meterBox.setSelectedId (1);
    EXPECT_EQ (state().getProperty ("meter_decay"), juce::var (0));
    EXPECT_EQ (state().getProperty ("spectrum_decay"), juce::var ("1"));
}

TEST_F (OptionEditors, CommandToggleRunsTheCommandAndTicksOnlyWhenToldTheStatus)
{
    auto& page = makePanel().getOptionsPage();
    auto* loop = findEditor<qrv::CommandOptionsComponent> (page, "Loop");
    ASSERT_NE (loop, nullptr);
    auto& button = loop->getButton();

    EXPECT_EQ (button.getName(), "Loop");
    EXPECT_EQ (button.getButtonText(), "Enable or disable playback looping.");
    EXPECT_EQ (button.getCommandID(), 1536);
    EXPECT_FALSE (button.getClickingTogglesState());
    EXPECT_TRUE (button.getTooltip().startsWith ("Enable or disable playback looping."));

    // "loop" is on by default.
    EXPECT_TRUE (button.getToggleState());

    // A click runs the command, which writes the setting; the tick follows once the command
    // manager announces the new status.
    auto& commands = app->commands().getApplicationCommandManager();
    button.triggerClick();
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return ! (bool) state().getProperty ("loop"); }, 3000));
    commands.commandStatusChanged();
    EXPECT_TRUE (qrvtest::runMessageLoopUntil ([&] { return ! button.getToggleState(); }, 3000));

    // A change from elsewhere shows only once the status is announced.
    state().setProperty ("loop", true, nullptr);
    EXPECT_FALSE (button.getToggleState());
    commands.commandStatusChanged();
    EXPECT_TRUE (qrvtest::runMessageLoopUntil ([&] { return button.getToggleState(); }, 3000));
}

TEST_F (OptionEditors, PlainToggleIsBoundToItsSettingBothWays)
{
    auto& page = makePanel().getOptionsPage();
    auto* resampling = findEditor<qrv::ToggleOptionsComponent> (page, "Re-sampling Quality");
    ASSERT_NE (resampling, nullptr);
    auto& button = resampling->getButton();

    EXPECT_EQ (button.getName(), "hi_q_resampling");
    EXPECT_EQ (button.getButtonText(), "Use a higher quality (but more CPU heavy) re-sampling algorithm.");
    EXPECT_TRUE (button.getToggleState());

    button.setToggleState (false, juce::sendNotificationSync);
    EXPECT_EQ (state().getProperty ("hi_q_resampling"), juce::var (false));

    state().setProperty ("hi_q_resampling", "1", nullptr);
    EXPECT_TRUE (button.getToggleState());
}

TEST_F (OptionEditors, ToolbarSizeSliderKeepsTwentyToNinety)
{
    state().setProperty ("toolbar_size", "120", nullptr);
    auto& page = makePanel().getViewPage();
    auto* size = findEditor<qrv::SliderOptionsComponent> (page, "Toolbar Size");
    ASSERT_NE (size, nullptr);
    auto& slider = size->getSlider();

    EXPECT_EQ (slider.getMinimum(), 20.0);
    EXPECT_EQ (slider.getMaximum(), 90.0);
    EXPECT_EQ (slider.getInterval(), 0.0);
    EXPECT_EQ (slider.getTextBoxWidth(), 0);
    EXPECT_EQ (slider.getName(), "toolbar_size");
    EXPECT_EQ (size->getTooltip(), "The size of the toolbar.");

    // A stored size beyond the range went to the bound when the page was built.
    EXPECT_EQ ((double) state().getProperty ("toolbar_size"), 90.0);

    slider.setValue (55.25, juce::sendNotificationSync);
    EXPECT_EQ ((double) state().getProperty ("toolbar_size"), 55.25);

    state().setProperty ("toolbar_size", 33.0, nullptr);
    EXPECT_EQ (slider.getValue(), 33.0);

    size->setValue (10.0);
    EXPECT_EQ (slider.getValue(), 20.0);
}

TEST_F (OptionEditors, LoudnessTargetRoundsAndLimitsWhatIsTyped)
{
    auto& page = makePanel().getAnalysisPage();
    auto* target = findEditor<qrv::LoudnessTargetComponent> (page, "Loudness Target");
    ASSERT_NE (target, nullptr);
    auto& field = child<juce::Label> (*target);

    EXPECT_EQ (target->getText(), "-23.0 LUFS");
    EXPECT_EQ (field.getText(), "-23.0 LUFS");

    struct Case
    {
        const char* typed;
        double stored;
        const char* shown;
    };

    const Case cases[] = {
        { "-18.5", -18.5, "-18.50 LUFS" },
        { "-16 LUFS", -16.0, "-16.00 LUFS" },
        { "-4.999", -5.0, "-5.00 LUFS" },
        { "-4.994", -23.0, "-23.00 LUFS" },
        { "-4", -23.0, "-23.00 LUFS" },
        { "-60.004", -60.0, "-60.00 LUFS" },
        { "-70", -60.0, "-60.00 LUFS" },
        { "loud", -23.0, "-23.00 LUFS" },
        { "", -23.0, "-23.00 LUFS" },
        { "-18.555", -18.56, "-18.56 LUFS" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);

        // As the user leaves the field after typing.
        field.setText (c.typed, juce::dontSendNotification);
        target->textWasEdited();

        EXPECT_TRUE (state().getProperty ("loudness_target").isDouble());
        EXPECT_NEAR ((double) state().getProperty ("loudness_target"), c.stored, 1e-9);
        EXPECT_EQ (field.getText(), c.shown);
    }

    // The field shows the setting when the page refreshes.
    state().setProperty ("loudness_target", -31.5, nullptr);
    page.getPropertyPanel()->refreshAll();
    EXPECT_EQ (field.getText(), "-31.5 LUFS");
}

TEST_F (OptionEditors, WaveformColourKeepsItsAlphaInLowerCaseHexWithoutLeadingZeros)
{
    auto& page = makePanel().getViewPage();
    auto* colour = findEditor<qrv::ColorOptionsComponent> (page, "Waveform Colour");
    ASSERT_NE (colour, nullptr);
    auto& picker = colour->getPicker();

    EXPECT_EQ (colour->getColour(), juce::Colour (0xff007acc));
    EXPECT_EQ (colour->getTooltip(), "Select the waveform colour.");
    EXPECT_EQ (picker.getSwatchColour (1), juce::Colour (0xff007acc));

    struct Case
    {
        juce::uint32 picked;
        const char* stored;
    };

    // The picker's colour as it stands, alpha included; fewer than eight digits below alpha 0x10.
    const Case cases[] = {
        { 0xff102030, "ff102030" },
        { 0xffABCDEF, "ffabcdef" },
        { 0x80102030, "80102030" },
        { 0x10000001, "10000001" },
        { 0x0f000001, "f000001" },
        { 0x00007acc, "7acc" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        state().setProperty ("waveform_colour", "0", nullptr);
        picker.setCurrentColour (juce::Colour (c.picked), juce::sendNotificationAsync);
        EXPECT_TRUE (qrvtest::runMessageLoopUntil ([&] { return state().getProperty ("waveform_colour") == juce::var (c.stored); }, 3000))
            << state().getProperty ("waveform_colour").toString();
        EXPECT_EQ (picker.getCurrentColour(), juce::Colour (c.picked));
        EXPECT_EQ (colour->getColour(), juce::Colour (c.picked));
    }

    // The alpha slider (the picker's fourth) is the user's: dragged to nothing, it stays there.
    auto sliders = findAll<juce::Slider> (picker);
    ASSERT_EQ (sliders.size(), 4u);
    picker.setCurrentColour (juce::Colour (0xff102030), juce::sendNotificationAsync);
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return state().getProperty ("waveform_colour") == juce::var ("ff102030"); }, 3000));
    state().setProperty ("waveform_colour", "0", nullptr);
    sliders[3]->setValue (0.0, juce::sendNotificationSync);
    EXPECT_TRUE (qrvtest::runMessageLoopUntil ([&] { return state().getProperty ("waveform_colour") == juce::var ("102030"); }, 3000))
        << state().getProperty ("waveform_colour").toString();
    EXPECT_EQ (sliders[3]->getValue(), 0.0);

    // The swatch shows the setting when the page refreshes: the stored forms of earlier versions
    // (eight digits, also in capitals) and the short ones read alike.
    const std::pair<const char*, juce::uint32> stored[] = {
        { "ff55bcc9", 0xff55bcc9 }, { "FF55BCC9", 0xff55bcc9 }, { "8055bcc9", 0x8055bcc9 }, { "7acc", 0x00007acc },
    };

    for (const auto& [text, argb] : stored)
    {
        SCOPED_TRACE (text);
        state().setProperty ("waveform_colour", text, nullptr);
        page.getPropertyPanel()->refreshAll();
        EXPECT_EQ (colour->getColour(), juce::Colour (argb));
    }
}

TEST_F (OptionEditors, ColourDialogOpensOnceOnAPlainLeftClickAndGoesWithThePanel)
{
    auto& page = makePanel().getViewPage();
    auto* colour = findEditor<qrv::ColorOptionsComponent> (page, "Waveform Colour");
    ASSERT_NE (colour, nullptr);

    using Mods = juce::ModifierKeys;
    const Mods ignored[] = {
        Mods (Mods::leftButtonModifier | Mods::shiftModifier),
        Mods (Mods::leftButtonModifier | Mods::ctrlModifier),
        Mods (Mods::leftButtonModifier | Mods::altModifier),
        Mods (Mods::rightButtonModifier),
    };

    for (const auto& mods : ignored)
    {
        press (*colour, mods);
        EXPECT_EQ (colour->getDialog(), nullptr) << mods.getRawFlags();
    }

    colour->setEnabled (false);
    press (*colour, Mods (Mods::leftButtonModifier));
    EXPECT_EQ (colour->getDialog(), nullptr);
    colour->setEnabled (true);

    // The picker opens on the stored colour, alpha included.
    state().setProperty ("waveform_colour", "80e6af2e", nullptr);
    page.getPropertyPanel()->refreshAll();
    press (*colour, Mods (Mods::leftButtonModifier));
    auto* dialog = dynamic_cast<juce::DialogWindow*> (colour->getDialog());
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "Select Waveform Colour");
    EXPECT_EQ (dialog->getContentComponent(), &colour->getPicker());
    EXPECT_EQ (dialog->getWidth(), 400);
    EXPECT_EQ (dialog->getHeight(), 400);
    EXPECT_EQ (colour->getPicker().getCurrentColour(), juce::Colour (0x80e6af2e));

    // A second click while it is open opens no other.
    press (*colour, Mods (Mods::leftButtonModifier));
    EXPECT_EQ (colour->getDialog(), dialog);
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 1);

    qrvtest::runMessageLoopUntil ([&] { return dialog->isShowing(); }, 2000);
    qrvtest::saveScreenshot (dialog->createComponentSnapshot (dialog->getLocalBounds()), "SettingsPanel_ColourDialog");

    // Closed by its close button, the dialog deletes itself; the next click opens a new one.
    dialog->closeButtonPressed();
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return colour->getDialog() == nullptr; }, 3000));
    press (*colour, Mods (Mods::leftButtonModifier));
    dialog = dynamic_cast<juce::DialogWindow*> (colour->getDialog());
    ASSERT_NE (dialog, nullptr);

    // The panel goes while the dialog is open: the dialog goes first, with nothing left pointing
    // at the picker.
    juce::Component::SafePointer<juce::Component> watched (dialog);
    panel.reset();
    EXPECT_EQ (watched.getComponent(), nullptr);
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
}

} // namespace
