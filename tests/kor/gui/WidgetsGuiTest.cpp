/*
 * Shows the widgets in a real native window, renders them to an image and checks single pixels,
 * texts and keyboard handling against it. The component builds and lays out the widgets in its
 * constructor, but the popup joins the tree only when the test calls for it, once the window is
 * active. The image is taken while the popup is up; Escape comes last, because it destroys the
 * popup that the earlier checks read.
 */
#include "kor/gui/ColourPicker.h"
#include "kor/gui/DefaultLook.h"
#include "kor/gui/PopupWindow.h"
#include "kor/gui/ProgressBar.h"
#include "kor/gui/StatusLabel.h"
#include "kor/gui/TimecodeComponent.h"
#include "look/QuorvelLook.h"
#include "support/PixelProbes.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
// The library's widgets side by side under the application's look: a colour picker, a warning
// popup over its own area, and a status strip with the label, two running bars and two times.
class Widgets : public juce::Component
{
public:
    explicit Widgets (const qrv::Look& look) : picker (look.getPalette())
    {
        kor::PopupWindow::Properties properties;
        properties.type = kor::PopupWindow::warning;
        properties.closeOnClick = false;
        popup = std::make_unique<kor::PopupWindow> ("Warning!",
                                                    "Cannot open device for playback!\nSelect another device, close any program "
                                                    "currently using it,\nor try to re-initialize.",
                                                    properties);
        // The callback destroys the popup that calls it, so a reference to the popup is dead once
        // it has run.
        popup->setOnClose ([this] { popup.reset(); });
        popup->addButton ("OK", "popup_ok", 1, juce::Colours::transparentBlack);
        popup->addButton ("Re-Initialize", "popup_re_init", 2, juce::Colours::transparentBlack);

        picker.setCurrentColour (juce::Colour (0xff55bcc9));
        addAndMakeVisible (picker);
        addAndMakeVisible (popupHost);

        label.scroll (true);
        label.setInsets (10, 0);
        label.setText ("Open an audio file...");
        addAndMakeVisible (label);

        bars.m_font = juce::Font (look.getMonoBoldTypeface()).withHeight (15.0f);
        bars.update ("Spectrogram", 0.42, "(analyzing audio)");
        bars.update ("Loudness", 0.8, {});
        addAndMakeVisible (bars);

        current.setName ("cursor_time");
        current.setEditable (true);
        // 3723.48 s is 1 h 2 min 3 s and 0.48 s; at 25 per second the rest is 12 frames, hence
        // "01:02:03:12" below. At 1000 the other time keeps milliseconds: 7384.25 s gives
        // "02:03:04.250".
        current.setTime (3723.48, 25.0);
        duration.setName ("duration_time");
        duration.setEditable (false);
        duration.setTime (7384.25, 1000.0);
        addAndMakeVisible (current);
        addAndMakeVisible (duration);

        // Comes last because it calls resized() at once, which places the children set up above.
        setSize (960, 460);
    }

    // Needs a popup that has not been closed yet, since the pointer is dereferenced unchecked.
    // Host-local bounds make the popup cover exactly the host's area.
    void showPopup()
    {
        popupHost.addAndMakeVisible (*popup);
        popup->setBounds (popupHost.getLocalBounds());
    }

    // A parent paints before its children, so the text drawn in the host's area ends up beneath
    // the popup.
    void paint (juce::Graphics& g) override
    {
        g.fillAll (findColour (juce::ResizableWindow::backgroundColourId));
        g.setColour (juce::Colours::white);
        g.drawText ("under the popup", popupHost.getBounds().reduced (20), juce::Justification::bottomLeft);
    }

    // Each removal shrinks what is left, so the order decides the layout. At 960 x 460 the popup
    // host gets 560 x 430 at x = 400, and the bars get 960 - 300 - 130 - 130 = 400 px. The
    // duration is taken from the right first and so stands outermost.
    void resized() override
    {
        auto area = getLocalBounds();
        auto strip = area.removeFromBottom (30);
        picker.setBounds (area.removeFromLeft (400).reduced (10));
        popupHost.setBounds (area);

        label.setBounds (strip.removeFromLeft (300));
        duration.setBounds (strip.removeFromRight (130));
        current.setBounds (strip.removeFromRight (130));
        bars.setBounds (strip);
    }

    kor::ColourPicker picker;
    juce::Component popupHost;
    // Declared after its host, so it is destroyed before it. Null once closed, which is what the
    // test waits for.
    std::unique_ptr<kor::PopupWindow> popup;
    kor::StatusLabel label;
    kor::ProgressBars bars;
    kor::TimecodeComponent current, duration;
};
} // namespace

TEST (WidgetsWindow, PopupStatusStripAndPicker)
{
    auto holder = kor::DefaultLook<qrv::Look>::getInstance();
    auto& look = holder->getLook();

    juce::DocumentWindow window ("Quorvel widgets", look.findColour (juce::ResizableWindow::backgroundColourId), 0);
    // The window takes ownership on the next line; the raw pointer stays valid as long as the
    // window keeps its content.
    auto* widgets = new Widgets (look);
    window.setContentOwned (widgets, true);
    window.setUsingNativeTitleBar (true);
    window.setVisible (true);
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return widgets->isShowing() && window.getPeer() != nullptr; }, 10000));

    // Keys go to the focused component of the active window.
    window.toFront (true);
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return window.isActiveWindow(); }, 5000));

    widgets->showPopup();
    auto& popup = *widgets->popup;
    widgets->label.refresh (true);

    // At scale 1 image pixels match component coordinates, so widget bounds serve directly as
    // pixel positions.
    const auto image = widgets->createComponentSnapshot (widgets->getLocalBounds(), true, 1.0f);
    const auto folder = qrvtest::screenshotFolder();
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("WidgetsWindow.PopupStatusStripAndPicker.png");
    // A file output stream appends to an existing file, so an image from an earlier run has to go
    // first.
    file.deleteFile();
    {
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
    }

    // The look's colours reach the widgets: the popup's panel border, the bars' fill.
    const auto host = widgets->popupHost.getBounds();
    // Panel bounds are relative to the popup, which sits at the host's origin; adding the host's
    // position gives image coordinates.
    const auto panel = popup.getPanelBounds() + host.getPosition();
    EXPECT_EQ (image.getPixelAt (panel.getCentreX(), panel.getY()).getARGB(),
               popup.findColour (kor::PopupWindow::borderColourId).getARGB());

    auto* spectrogram = widgets->bars.findBar ("Spectrogram");
    ASSERT_NE (spectrogram, nullptr);
    const auto bar = spectrogram->getBounds() + widgets->bars.getPosition();
    EXPECT_EQ (bar.getWidth(), widgets->bars.getWidth() / 2);
    // Two pixels in from the corner is well within the fill: 0.42 of a 200 px bar is 84 px.
    EXPECT_EQ (image.getPixelAt (bar.getX() + 2, bar.getY() + 2).getARGB(),
               spectrogram->findColour (kor::ProgressBar::barColourId).getARGB());

    EXPECT_EQ (widgets->current.getEditor().getText(), "01:02:03:12");
    EXPECT_EQ (widgets->duration.getEditor().getText(), "02:03:04.250");

    // Escape reaches the popup through the window without a click first, and the owner's close
    // callback deletes it.
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return popup.hasKeyboardFocus (true); }, 5000));
    // Handed to the peer rather than to the popup, so the key takes the normal route from the
    // focused component up through its parents.
    window.getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_TRUE (qrvtest::runMessageLoopUntil ([&] { return widgets->popup == nullptr; }, 5000));

    window.setVisible (false);
}
