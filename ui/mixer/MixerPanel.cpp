#include "ui/mixer/MixerPanel.h"

#include "app/CommandTable.h"
#include "app/QuorvelApplication.h"
#include "kor/gui/ButtonSetup.h"
#include "kor/gui/FolderList.h"
#include "kor/core/Formatting.h"
#include "kor/core/Logger.h"
#include "kor/core/RegularFile.h"
#include "kor/core/TextBytes.h"
#include "kor/gui/Look.h"
#include "kor/gui/Showing.h"
#include "kor/matrix/MatrixState.h"
#include "kor/metadata/FormatSection.h"
#include "kor/metadata/NameTables.h"
#include "look/ResourceCache.h"
#include "ui/panels/FilePanel.h"

#include <cmath>
#include <limits>

namespace qrv
{

namespace
{
const juce::Identifier routingMatrixState ("routing_matrix_state");
const juce::Identifier totalGain ("total_gain");
const juce::Identifier soloMuteState ("solo_mute_state");
const juce::Identifier useGradients ("use_gradients");

constexpr int buttonSize = 25;
constexpr int inset = 5;
constexpr int minimumRoutingWidth = 220;
constexpr float silenceDb = -200.0f;

// Palette entries the panel draws with: the background base and the buttons' accent.
constexpr int backgroundPaletteEntry = 3;
constexpr int accentPaletteEntry = 18;

using Header = kor::SliderMatrixHeaderComponent;

Header::Button muteButton()
{
    Header::Button button;
    button.text = "M";
    button.colour = juce::Colour (0xffff0000);
    button.type = Header::Mute;
    button.togglesItself = false;
    return button;
}

Header::Button soloButton()
{
    Header::Button button;
    button.text = "S";
    button.colour = juce::Colour (0xffffff00).darker (0.6f);
    button.type = Header::Solo;
    button.togglesItself = true;
    return button;
}

MainAudioProcessor* findEngine()
{
    return juce::JUCEApplicationBase::getInstance() != nullptr ? &QuorvelApplication::getAudioProcessor() : nullptr;
}

// The program's own tree object: listeners belong to the tree object they were added to, so
// they must be added to this one, never to a copy.
juce::ValueTree* findState()
{
    return juce::JUCEApplicationBase::getInstance() != nullptr ? &QuorvelApplication::getApplicationState() : nullptr;
}

// A mixer state is one short line; a larger file is not one.
constexpr juce::int64 maximumStateFileBytes = 1 << 20;

// A refused mixer state or gain: a FAULT line, and the same words (or shorter ones, without a
// folder) in the status line.
void reportRefusal (const juce::String& text, const juce::String& shown = {})
{
    kor::logFault (text);

    if (juce::JUCEApplicationBase::getInstance() != nullptr)
        QuorvelApplication::flashStatus ((shown.isEmpty() ? text : shown) + "!", false);
}
} // namespace

MixerPanel::MixerPanel()
{
    setName ("mixer_panel");
    setFocusContainerType (juce::Component::FocusContainerType::focusContainer);

    m_routingView.getOutputHeader().setShowLevels (true);
    m_routingView.getInputHeader().setShowLevels (true);
    m_routingView.setTotalLabel ("Total");
    m_routingView.getInputHeader().setAllButton (muteButton());
    m_routingView.getInputHeader().setButtons ({ muteButton(), soloButton() });
    m_routingView.getOutputHeader().setButtons ({ muteButton(), soloButton() });

    m_routingView.onChange = [this] { updateSoloMuteState(); };
    auto& matrix = m_routingView.getMatrix();
    matrix.m_valueToText = [] (float gain) { return gainToText (gain); };
    matrix.m_textToValue = [] (const juce::String& text) { return textToGain (text); };
    matrix.m_onTextRefused = [] (const juce::String& text)
    {
        reportRefusal ("Gain not changed: \"" + text.trim().substring (0, 24) + "\" is not a finite number");
    };

    m_routingView.setExplicitFocusOrder (1);
    m_meters.setExplicitFocusOrder (1);

    // A double-click anywhere on the meters clears every peak hold, and the meters move only
    // when the window's refresh reaches them.
    vyd::SoundMeter::Options options;
    options.ignoreDoubleClick = false;
    m_meters.setOptions (options);
    m_meters.setRefreshRate (30.0f);
    m_meters.useGradients (true);

    if (auto* look = kor::Look::of (*this))
        m_meters.setFont (juce::Font (look->getCondensedRegularTypeface()).withHeight (14.0f));

    m_meters.useInternalTiming (false);
    m_meters.setMeterSegments (vyd::SoundMeter::standardSegments());

    int focusOrder = 1;
    createMixerButton (m_resetButton, "reset_mixer", focusOrder);
    createMixerButton (m_openButton, "open_mixer_preset", focusOrder);
    createMixerButton (m_saveButton, "save_mixer_preset", focusOrder);
    m_resetButton->onClick = [this] { resetMixer(); };
    m_openButton->onClick = [this] { loadMixer(); };
    m_saveButton->onClick = [this] { saveMixer(); };

    addChildComponent (m_routingView);
    addAndMakeVisible (m_meters);

    for (auto* button : { m_resetButton.get(), m_openButton.get(), m_saveButton.get() })
        addAndMakeVisible (button);

    refreshChannels();

    matrix.addListener (this);

    if (auto* state = findState())
        state->addListener (this);

    if (auto* engine = findEngine())
        engine->getMixer().addChangeListener (this);
}

MixerPanel::~MixerPanel()
{
    if (auto* state = findState())
        state->removeListener (this);

    if (auto* engine = findEngine())
        engine->getMixer().removeChangeListener (this);

    m_routingView.getMatrix().removeListener (this);
    m_fileChooser.reset();
    m_chooserWindow.reset();
}

void MixerPanel::createMixerButton (std::unique_ptr<juce::DrawableButton>& slot, const juce::String& key, int& focusOrder)
{
    const auto* entry = findCommandEntry (key);
    jassert (entry != nullptr);

    slot = std::make_unique<juce::DrawableButton> (key, juce::DrawableButton::ImageOnButtonBackground);
    kor::setupButton (*slot, *entry, {});
    slot->setColour (juce::TextButton::buttonColourId, juce::Colour (0x00000000));
    slot->setColour (juce::TextButton::buttonOnColourId, juce::Colour (0x00000000));

    const auto* look = kor::Look::of (*this);
    const auto colour = look != nullptr ? look->getPaletteColour (accentPaletteEntry) : juce::Colour (0xff55bcc9);
    auto& cache = *ResourceCache::getInstance();

    if (auto* normal = cache.getDrawable ((entry->getToggledIcon() + "_svg").toStdString(), colour))
    {
        auto* pressed = entry->getIcon().isNotEmpty() ? cache.getDrawable ((entry->getIcon() + "_svg").toStdString(), colour) : nullptr;
        slot->setImages (normal, nullptr, pressed);
    }

    slot->setExplicitFocusOrder (++focusOrder);
}

void MixerPanel::refreshChannels()
{
    auto* engine = findEngine();

    if (engine == nullptr)
        return;

    const auto source = engine->getSourceFormat();
    const auto output = engine->getOutputFormat();

    juce::StringArray inputs, outputs;

    // Each input as the metadata panel names the file channel it carries (a file read in layout
    // order carries file channel 8 on input 6, say); the source layout's speaker for a channel the
    // file says nothing about.
    auto& metadata = engine->getMetadata();

    for (int i = 0; i < source.size(); ++i)
    {
        auto name = kor::getChannelDisplayName (metadata, metadata.getFileChannelOfInput (i));

        if (name.isEmpty() || name == "Unknown")
            name = kor::getChannelTypeName (source.getTypeOfChannel (i));

        inputs.add (name);
    }

    for (auto type : output.getChannelTypes())
        outputs.add (juce::AudioChannelSet::getAbbreviatedChannelTypeName (type));

    if (inputs != m_inputNames)
    {
        m_inputNames = inputs;
        // Each name is cut already; a file of many channels still makes no line of unbounded length.
        kor::logDebug ("Mixer inputs: " + kor::cutText (inputs.joinIntoString (", "), 2 * kor::maxShownCharacters));
    }

    m_routingView.getInputHeader().setChannelNames (inputs);
    m_routingView.resized();
    m_routingView.getOutputHeader().setChannelNames (outputs);
    m_routingView.resized();

    const auto gains = engine->getMixer().getMatrix();

    if (! gains.empty())
    {
        m_routingView.getMatrix().setGains (gains);
        m_routingView.resized();
    }
}

std::vector<std::vector<float>> MixerPanel::getEffectiveMatrix() const
{
    const auto& matrix = m_routingView.getMatrix();
    const auto& g = matrix.getGains();
    const auto& rowFlags = matrix.getRowFlags();
    const auto& columnFlags = matrix.getColumnFlags();
    const auto t = matrix.isShowingTotals() ? 1 : 0;
    std::vector<std::vector<float>> effective;

    if (matrix.getNumColumns() < t)
        return effective;

    const auto muteAll = ! rowFlags.empty() && rowFlags.front();
    const auto rowLength = g.empty() ? size_t (0) : g.front().size();

    for (size_t i = static_cast<size_t> (t); i < g.size(); ++i)
    {
        std::vector<float> row;

        for (size_t j = static_cast<size_t> (t); j < g[i].size(); ++j)
        {
            auto value = 0.0f;

            if (i < rowFlags.size() && j < columnFlags.size() && j < rowLength)
            {
                const auto silenced = columnFlags[j] || rowFlags[i] || muteAll;
                value = silenced ? 0.0f : g[i][j];

                if (t == 1 && i > 0 && j > 0)
                    value = value * g[i][0] * g[0][j] * g[0][0];
            }

            row.push_back (value);
        }

        effective.push_back (std::move (row));
    }

    return effective;
}

void MixerPanel::matrixChanged()
{
    const auto& matrix = m_routingView.getMatrix();

    if (auto* engine = findEngine())
    {
        const auto effective = getEffectiveMatrix();
        auto& mixer = engine->getMixer();

        // A grid of another shape than the mixer's (a file or device being set up) is dropped.
        if (! effective.empty() && static_cast<int> (effective.size()) == mixer.getInputLayout().size()
            && static_cast<int> (effective.front().size()) == mixer.getOutputLayout().size())
            mixer.pushGainMatrix (effective);
    }

    const auto& g = matrix.getGains();
    const auto total = (! g.empty() && ! g.front().empty() && ! matrix.getRowFlags().empty() && ! matrix.getColumnFlags().empty())
                           ? static_cast<double> (g[0][0])
                           : 0.0;

    if (auto* state = findState())
        state->setPropertyExcludingListener (this, totalGain, total, nullptr);
}

void MixerPanel::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    auto& matrix = m_routingView.getMatrix();

    if (property == routingMatrixState)
    {
        if (const auto result = matrix.setStateFromString (tree[property].toString()); result.failed())
            reportRefusal ("Setting routing_matrix_state not applied: " + result.getErrorMessage());
    }
    else if (property == totalGain)
    {
        const auto gain = static_cast<double> (tree[property]);

        if (! std::isfinite (gain))
        {
            reportRefusal ("Setting total_gain not applied: \"" + tree[property].toString().substring (0, 24) + "\" is not a finite number");
            // The grid's own total goes back into the setting.
            matrixChanged();
            return;
        }

        // Limited to a float's range only: the matrix clamps to 0..1 and, for a value it changes,
        // writes the clamped total back.
        const auto largest = static_cast<double> (std::numeric_limits<float>::max());
        matrix.setValue (0, 0, static_cast<float> (juce::jlimit (-largest, largest, gain)), true);
    }
}

void MixerPanel::updateSoloMuteState()
{
    auto& matrix = m_routingView.getMatrix();
    auto& input = m_routingView.getInputHeader();
    auto& output = m_routingView.getOutputHeader();

    auto anyOn = [&] (Header::ButtonType type)
    {
        for (auto* header : { &input, &output })
        {
            if (header->getAllButton().type == type && header->getAllButton().state)
                return true;

            for (const auto& list : header->getChannelButtons())
                for (const auto& button : list)
                    if (button.type == type && button.state)
                        return true;
        }

        return false;
    };

    juce::String value;

    if (matrix.isShowingTotals() && ! matrix.getRowFlags().empty() && matrix.getRowFlags().front())
        value = "M";
    else if (anyOn (Header::Solo))
        value = "S";
    else if (anyOn (Header::Mute))
        value = "M";

    if (auto* state = findState())
    {
        state->setProperty (soloMuteState, value, nullptr);
        QuorvelApplication::getApp().getCommandManager().getApplicationCommandManager().commandStatusChanged();
    }
}

void MixerPanel::resetMixer()
{
    // The audio thread serves the request at its next block and the mixer's change message then
    // reloads the grid here.
    if (auto* engine = findEngine())
        engine->getMixer().requestReset();
}

juce::String MixerPanel::getStateText() const
{
    const auto& matrix = m_routingView.getMatrix();
    const auto& g = matrix.getGains();
    const auto t = static_cast<size_t> (matrix.isShowingTotals() ? 1 : 0);
    juce::StringArray rows;

    for (size_t i = t; i < g.size(); ++i)
    {
        juce::StringArray values;

        for (size_t j = t; j < g[i].size(); ++j)
            values.add (juce::String (g[i][j]));

        rows.add (values.joinIntoString ("|"));
    }

    return rows.joinIntoString (";");
}

juce::Result MixerPanel::saveMixerTo (const juce::File& file) const
{
    // Refused as every save screen refuses it: a read-only file is never replaced (the rename
    // below would replace it, with another mode), nor is a FIFO or a device written to.
    if (const auto why = kor::FolderList::whyNotUsable (file, false); why.isNotEmpty() || file.isDirectory())
    {
        const auto failure = "Cannot save to " + file.getFileName() + ": " + (why.isNotEmpty() ? why : juce::String ("it is a folder"));
        kor::logFault (failure);
        return juce::Result::fail (failure);
    }

    juce::TemporaryFile temporary (file, juce::TemporaryFile::useHiddenFile);
    juce::Result written = juce::Result::ok();

    {
        juce::FileOutputStream out (temporary.getFile(), 16384);

        if (out.openedOk())
        {
            out.setNewLineString ("\r\n");
            out.writeText (getStateText(), false, false, "\r\n");
            out.flush();
        }

        written = out.getStatus();
    }

    auto failure = written.failed() ? "Cannot write mixer state [" + file.getFullPathName() + ": " + written.getErrorMessage() + "]"
                                    : juce::String();

    // The written state takes the target's place; a folder of that name, say, keeps it out.
    if (failure.isEmpty() && ! temporary.overwriteTargetFileWithTemporary())
        failure = "Cannot replace mixer state [" + file.getFullPathName() + "]";

    if (failure.isEmpty())
        return juce::Result::ok();

    kor::logFault (failure);
    return juce::Result::fail (failure);
}

void MixerPanel::loadMixerFrom (const juce::File& file)
{
    if (! file.existsAsFile())
        return;

    juce::String reason;
    kor::OpenFailure failure;

    // Read on the message thread, through one open that does not wait: a named pipe would hold
    // the window until someone writes to it. A file that does not open says why, where its text
    // read as empty would load nothing without a word.
    if (const auto in = kor::openRegularFile (file, &failure); in == nullptr)
        reason = failure.notRegular ? juce::String ("not a regular file") : failure.message;
    else if (in->getTotalLength() > maximumStateFileBytes)
        reason = "larger than 1 MB";
    else if (const auto result = m_routingView.getMatrix().setStateFromString (kor::textFromStream (*in)); result.failed())
        reason = result.getErrorMessage();

    if (reason.isNotEmpty())
        reportRefusal ("Mixer state not loaded [" + file.getFullPathName() + "]: " + reason,
                       file.getFileName() + " not loaded: " + reason);
}

juce::File MixerPanel::withStateExtension (const juce::File& chosen)
{
    return chosen.getFileExtension().isEmpty() ? chosen.withFileExtension (".mxs") : chosen;
}

void MixerPanel::launchChooser (const juce::String& title, int mode, std::function<void (const juce::File&)> onChosen,
                                std::function<juce::Result (const juce::File&)> write)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    m_fileChooser.reset();
    m_chooserWindow.reset();

    // Without a platform dialog the framework would show its own browser, whose folder reading
    // holds the window on a long folder. A save proposes a name, selected to be typed over; the
    // file really written (".mxs" added) is the one asked about and checked, and it is written
    // while the chooser shows, which says on its own line why when it cannot be.
    if (! juce::FileChooser::isPlatformDialogAvailable())
    {
        const auto initial = write ? home.getChildFile (proposedStateName) : home;
        m_chooserWindow = std::make_unique<kor::FileChooserWindow> (title, initial, "*.mxs", FilePanel::browserRows());

        if (write)
        {
            m_chooserWindow->setTargetNaming (&withStateExtension);
            m_chooserWindow->setWriter ([write] (const juce::File& chosen) { return write (withStateExtension (chosen)); });
        }

        m_chooserWindow->launchAsync (mode, std::move (onChosen));
        return;
    }

    m_fileChooser = std::make_unique<juce::FileChooser> (title, home, "*.mxs");
    m_fileChooser->launchAsync (mode, [onChosen = std::move (onChosen)] (const juce::FileChooser& chooser)
    {
        onChosen (chooser.getResult());
    });
}

void MixerPanel::saveMixer()
{
    // Like the program's other save screens, the chooser asks before it lets a file be replaced.
    const auto mode = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                       | juce::FileBrowserComponent::useTreeView | juce::FileBrowserComponent::warnAboutOverwriting;
    juce::Component::SafePointer<MixerPanel> self (this);
    const auto write = [self] (const juce::File& file)
    {
        return self != nullptr ? self->saveMixerTo (file) : juce::Result::fail ("The mixer is gone");
    };

    launchChooser ("Please give the name and location of the mixer state file...", mode, [self, this] (const juce::File& chosen)
    {
        // The program's own chooser wrote the file before it closed.
        if (self == nullptr || ! juce::File::isAbsolutePath (chosen.getFullPathName()) || m_chooserWindow != nullptr)
            return;

        // A name without an extension gets the one the open chooser lists. The chooser asked
        // about the name as typed, not about this one: an existing file of it is asked about here.
        const auto file = withStateExtension (chosen);
        const auto save = [self, file]
        {
            if (self != nullptr)
                if (const auto saved = self->saveMixerTo (file); saved.failed())
                    QuorvelApplication::flashStatus (saved.getErrorMessage() + "!", false);
        };

        if (file == chosen || ! file.exists())
        {
            save();
            return;
        }

        kor::FileChooserWindow::askBeforeReplacing (file, self.getComponent(), save);
    }, write);
}

void MixerPanel::loadMixer()
{
    const auto mode = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
                       | juce::FileBrowserComponent::useTreeView;
    juce::Component::SafePointer<MixerPanel> self (this);
    launchChooser ("Please select the mixer preset file to load...", mode, [self] (const juce::File& chosen)
    {
        if (self != nullptr)
            self->loadMixerFrom (chosen);
    });
}

juce::String MixerPanel::gainToText (float gain)
{
    auto d = gain > 0.0f ? 20.0 * std::log10 (static_cast<double> (gain)) : static_cast<double> (silenceDb);

    if (d <= silenceDb)
        d = silenceDb;

    // Above -10 dB one decimal; below, whole decibels rounded half to even.
    const auto text = d > -10.0 ? juce::String (d, 1) : juce::String (static_cast<juce::int64> (std::nearbyint (d)));
    return text + " dB";
}

float MixerPanel::textToGain (const juce::String& text)
{
    if (text.isEmpty())
        return 0.0f;

    // An infinite or not-a-number level, or one whose gain is infinite, gives not-a-number: the
    // matrix refuses the edit.
    const auto d = kor::readNumber (text);

    if (! std::isfinite (d))
        return std::numeric_limits<float>::quiet_NaN();

    if (! (d > silenceDb))
        return 0.0f;

    const auto gain = std::pow (10.0, d * 0.05);

    if (! std::isfinite (gain))
        return std::numeric_limits<float>::quiet_NaN();

    return static_cast<float> (juce::jmin (gain, static_cast<double> (std::numeric_limits<float>::max())));
}

void MixerPanel::paint (juce::Graphics& g)
{
    const auto* look = kor::Look::of (*this);
    const auto base = look != nullptr ? look->getPaletteColour (backgroundPaletteEntry) : juce::Colour (0xff3d3d50);
    auto* state = findState();

    if (state != nullptr && static_cast<bool> ((*state)[useGradients]))
    {
        // The gradient spans the whole parent, so neighbouring panels shade alike.
        const auto position = getBoundsInParent().getPosition().toFloat();
        const auto parentArea = getParentComponent() != nullptr ? getParentComponent()->getLocalBounds()
                                                                : juce::Desktop::getInstance().getDisplays().getTotalBounds (true);
        g.setGradientFill (juce::ColourGradient (base.darker (0.3f), -position.x, -position.y, base.darker (0.9f),
                                                 static_cast<float> (parentArea.getWidth()) - position.x,
                                                 static_cast<float> (parentArea.getHeight()) - position.y, false));
    }
    else
    {
        g.setColour (base);
    }

    g.fillRect (getLocalBounds());
}

int MixerPanel::getRoutingWidth()
{
    // Pixels beyond the grid and its headers.
    constexpr float extraRoom = 220.0f;

    auto& matrix = m_routingView.getMatrix();
    const float cellWidth = matrix.getCellSize().x; // recomputed from the grid's size while not yet known
    const float headerWidth = static_cast<float> (m_routingView.getInputHeader().getThickness());
    return juce::roundToInt (static_cast<float> (matrix.getNumColumns()) * (cellWidth + matrix.getGap()) + matrix.getGap()
                             + 2.0f * headerWidth + extraRoom);
}

void MixerPanel::resized()
{
    const auto w = getWidth(), h = getHeight();
    m_routingView.setBounds (inset, inset, juce::jmax (w - 10, 0), juce::jmax (h - 10, 0));

    auto cornerWidth = juce::jmin (juce::jmax (w - 10, 0), m_routingView.getInputHeader().getThickness() + inset);
    const auto cornerHeight = juce::jmin (juce::jmax (h - 10, 0), m_routingView.getOutputHeader().getThickness() + inset);
    const auto showRouting = w >= minimumRoutingWidth && (w > m_meters.getPreferredWidth() || m_showRouting);
    m_routingView.setVisible (showRouting);

    for (auto* button : { m_resetButton.get(), m_saveButton.get(), m_openButton.get() })
    {
        if (button == nullptr)
            continue;

        button->setVisible (showRouting);
        const auto s = juce::jmin (cornerWidth, buttonSize);
        cornerWidth -= s;
        const auto x = cornerWidth - (buttonSize - s) / 2 + inset;
        const auto y = (cornerHeight - buttonSize) / 2 + inset;
        button->setBounds (x, y, buttonSize, buttonSize);
        cornerWidth -= juce::jmin (cornerWidth, inset);
    }

    m_meters.setBounds (0, 0, w, h);
    m_meters.setVisible (! showRouting);
}

void MixerPanel::refresh (bool force)
{
    m_routingView.refresh (force);

    if (kor::isShownInWindow (m_meters) && m_meters.getNumChannels() > 0)
        m_meters.refresh (force);
}

} // namespace qrv
