#include "kor/gui/TimecodeComponent.h"

#include "kor/core/Formatting.h"
#include "kor/gui/ComponentColours.h"

#include <cmath>

namespace kor
{

namespace
{
// "hh:mm:ss:ff" or "hh:mm:ss.mmm" is 12 characters at most.
constexpr int maxCharacters = 12;

// Each component colour id and the editor colour it is passed on to.
struct ColourPair { int own; int editor; };

constexpr ColourPair colourPairs[] = {
    { TimecodeComponent::backgroundColourId, juce::TextEditor::backgroundColourId },
    { TimecodeComponent::textColourId, juce::TextEditor::textColourId },
    { TimecodeComponent::outlineColourId, juce::TextEditor::outlineColourId },
    { TimecodeComponent::highlightColourId, juce::TextEditor::highlightColourId },
    { TimecodeComponent::highlightedTextColourId, juce::TextEditor::highlightedTextColourId },
};
} // namespace

TimecodeComponent::TimecodeComponent()
{
    setColourUnlessLookDefines (*this, backgroundColourId, juce::Colour (0xff2f4f4f));
    setColourUnlessLookDefines (*this, textColourId, juce::Colour (0xffc0c0c0));
    setColourUnlessLookDefines (*this, outlineColourId, juce::Colour (0xff808080));
    setColourUnlessLookDefines (*this, highlightColourId, juce::Colour (0xffc0c0c0));
    setColourUnlessLookDefines (*this, highlightedTextColourId, juce::Colour (0xff2f4f4f));

    m_editor.setInputFilter (new juce::TextEditor::LengthAndCharacterRestriction (maxCharacters, "0123456789:.-"), true);
    m_editor.setMultiLine (false, false);
    m_editor.setScrollbarsShown (false);
    m_editor.setPopupMenuEnabled (false);
    m_editor.setSelectAllWhenFocused (true);
    m_editor.onReturnKey = [this] { enterTime(); };

    addAndMakeVisible (m_editor);
    colourChanged();
}

TimecodeComponent::~TimecodeComponent() = default;

void TimecodeComponent::setTime (double seconds, double rate, bool dropFrame)
{
    // A rate that is not positive (0 or a negative value) makes no time: nothing changes.
    if (! (rate > 0.0))
        return;

    m_rate = rate;
    m_dropFrame = dropFrame;
    const auto text = toTimecodeString ({ juce::jmax (seconds, 0.0), rate, dropFrame });

    if (text != m_text)
    {
        m_text = text;
        m_editor.setText (m_text, false);
        repaint();
    }
}

double TimecodeComponent::parseTime (const juce::String& text, double& rate, bool dropFrame)
{
    juce::String digits;

    for (auto c : text)
        if (juce::CharacterFunctions::isDigit (c))
            digits += c;

    // Two digits per group, each clamped to its range; a lone first digit counts as the hours.
    const auto take = [&digits] (int count)
    {
        const auto group = digits.substring (0, count);
        digits = digits.substring (count);
        return group.getIntValue();
    };

    if (digits.isEmpty())
        return 0.0;

    const int hours = juce::jlimit (0, 99, take (2));
    const int minutes = digits.isNotEmpty() ? juce::jlimit (0, 59, take (2)) : 0;
    const int seconds = digits.isNotEmpty() ? juce::jlimit (0, 59, take (2)) : 0;
    double time = hours * 3600.0 + minutes * 60.0 + seconds;

    if (digits.isNotEmpty())
    {
        if (digits.length() == 3)
            rate = 1000.0;

        // A count at or above the rate is one whole second; a count too long for an integer too.
        const double units = digits.length() > 15 ? rate : (double) digits.getLargeIntValue();
        const double count = juce::jmin (rate, juce::jmax (units, 0.0));

        // A video rate numbers its frames whole to the second, 24 to the second at 23.976.
        if (const auto videoTime = videoTimecodeToSeconds (hours, minutes, seconds,
                                                           static_cast<int> (std::ceil (count)), rate, dropFrame))
            return *videoTime;

        time += count / juce::jmax (rate, 1.0);
    }
    else if (const auto videoTime = videoTimecodeToSeconds (hours, minutes, seconds, 0, rate, dropFrame))
    {
        return *videoTime;
    }

    return time;
}

void TimecodeComponent::enterTime()
{
    auto rate = m_rate;
    const auto time = parseTime (m_editor.getText(), rate, m_dropFrame);
    m_rate = rate;

    if (time >= 0.0)
    {
        m_time = time;
        setTime (time, m_rate, m_dropFrame);
        m_editor.setText (m_text, false);

        if (onTimeEntered)
            onTimeEntered();
    }
    else
    {
        m_editor.setText (m_text, false);
        repaint();
    }

    giveAwayKeyboardFocus();
}

void TimecodeComponent::setEditable (bool editable)
{
    m_editor.setMouseCursor (editable ? juce::MouseCursor::IBeamCursor : juce::MouseCursor::NormalCursor);
    m_editor.setReadOnly (! editable);
    m_editor.setSelectAllWhenFocused (editable);
    m_editor.setCaretVisible (editable);
    colourChanged();
}

void TimecodeComponent::setName (const juce::String& newName)
{
    juce::Component::setName (newName);
    m_editor.setName (newName);
}

void TimecodeComponent::resized()
{
    m_editor.setBounds (getLocalBounds());
}

void TimecodeComponent::focusOfChildComponentChanged (FocusChangeType)
{
    // Without the focus the editor draws a selection at half its highlight's alpha, under text
    // still in the highlighted-text colour: the time showed dark on grey. The field shows it in
    // its own colours instead, and selects it all again when it takes the focus.
    if (! m_editor.hasKeyboardFocus (true) && ! m_editor.getHighlightedRegion().isEmpty())
        m_editor.setCaretPosition (m_editor.getCaretPosition());
}

void TimecodeComponent::colourChanged()
{
    for (const auto& pair : colourPairs)
        if (isColourSpecified (pair.own))
            m_editor.setColour (pair.editor, findColour (pair.own));

    // A field that cannot be typed into shows no selection: its highlight is its background.
    const bool showsSelection = ! m_editor.isReadOnly() && m_editor.isEnabled();

    if (isColourSpecified (backgroundColourId) && isColourSpecified (highlightColourId))
        m_editor.setColour (juce::TextEditor::highlightColourId,
                            findColour (showsSelection ? highlightColourId : backgroundColourId));

    if (isColourSpecified (textColourId) && isColourSpecified (highlightedTextColourId))
        m_editor.setColour (juce::TextEditor::highlightedTextColourId,
                            findColour (showsSelection ? highlightedTextColourId : textColourId));
}

} // namespace kor
