#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace kor
{

// The library's look-and-feel: a palette of 30 colours mapped onto the colour ids of the framework's
// widgets and the library's own, layout metrics and twelve typefaces. Only a base: an application
// derives its look from it and supplies the metrics, the arrow box and the faces. Widgets find it
// by a dynamic cast of their look-and-feel and fall back to a default Metrics and Palette when the
// cast fails.
class Look : public juce::LookAndFeel_V4
{
public:
    struct Palette
    {
        // Entry indices, in the palette's fixed order.
        enum Entry : int
        {
            shade0, shade1, shade2, shade3, teal, cyan, paleCyan, ice, blue, skyBlue,
            khaki, red, amber, yellow, highlight, windowBackground, widgetBackground, outline, accent, text,
            teal2, highlightedText, track, rotaryFill, progress, link, shade1b, paleCyan2, paleCyan3, paleCyan4,
            numEntries
        };

        // Only the outline (entry 17) and accent (entry 18) colours vary between looks.
        explicit Palette (juce::Colour outlineColour = juce::Colour (0xff3d3d50),
                          juce::Colour accentColour = juce::Colour (0xffb8e2e5));

        // An index outside 0 to 29 gives the nearest entry.
        const juce::Colour& operator[] (int index) const
        {
            return colours[(size_t) juce::jlimit (0, (int) numEntries - 1, index)];
        }

        std::array<juce::Colour, numEntries> colours;
    };

    // Layout numbers in pixels; the defaults are what a widget uses under any other look.
    struct Metrics
    {
        int spacing = 5;         // gap between neighbouring controls
        int margin = 10;         // inner margin
        int rowHeight = 25;      // height of a one-line control
        int controlWidth = 50;   // standard control width
        int extraWidth = 100;
        int extraHeight = 25;
        int extraSize = 1;       // outline width of bubble shapes
        int scrollbarWidth = 8;
        float fontHeight = 16.0f;
        float cornerSize = 1.0f; // radius of rounded rectangles; 0 draws square corners
        float extraFraction = 0.2f;
    };

    explicit Look (const Palette& palette);
    ~Look() override = default;

    const Palette& getPalette() const noexcept { return m_palette; }

    // A palette entry with a shade from 0 to 1 (clamped): 0.5 is the entry itself, below it the
    // entry is darkened by (0.5 - shade) x 2, above it brightened by (shade - 0.5) x 2.
    juce::Colour getPaletteColour (int index, float shade = 0.5f) const;

    virtual Metrics getMetrics() const = 0;

    // Sets the colour ids of the framework's widgets and of the library's own from the palette.
    virtual void applyPalette();

    // The box the combo box draws its drop-down arrow in; only its width and height are read.
    virtual juce::Rectangle<int> getArrowBounds() const = 0;

    virtual juce::Typeface::Ptr getRegularTypeface() const = 0;
    virtual juce::Typeface::Ptr getItalicTypeface() const = 0;
    virtual juce::Typeface::Ptr getBoldTypeface() const = 0;
    virtual juce::Typeface::Ptr getBoldItalicTypeface() const = 0;
    virtual juce::Typeface::Ptr getLightTypeface() const = 0;
    virtual juce::Typeface::Ptr getLightItalicTypeface() const = 0;
    virtual juce::Typeface::Ptr getCondensedRegularTypeface() const = 0;
    virtual juce::Typeface::Ptr getCondensedBoldTypeface() const = 0;
    virtual juce::Typeface::Ptr getCondensedLightTypeface() const = 0;
    virtual juce::Typeface::Ptr getMonoRegularTypeface() const = 0;
    virtual juce::Typeface::Ptr getMonoBoldTypeface() const = 0;
    virtual juce::Typeface::Ptr getMonoLightTypeface() const = 0;

    // Drawing of the framework's controls: flat, with the metrics' corner size.

    // Buttons
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h, bool ticked, bool isEnabled,
                      bool highlighted, bool down) override;
    juce::Path getTickShape (float height) override;
    void drawKeymapChangeButton (juce::Graphics&, int width, int height, juce::Button&,
                                 const juce::String& keyDescription) override;

    // Scroll bars and progress bars
    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height, bool vertical,
                        int thumbStart, int thumbSize, bool mouseOver, bool mouseDown) override;
    void drawProgressBar (juce::Graphics&, juce::ProgressBar&, int width, int height, double progress,
                          const juce::String& text) override;

    // Menus, combo boxes, tooltips and bubbles
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool separator, bool active, bool highlighted,
                            bool ticked, bool hasSubMenu, const juce::String& text, const juce::String& shortcutText,
                            const juce::Drawable* icon, const juce::Colour* textColour) override;
    juce::Font getPopupMenuFont() override;
    void drawComboBox (juce::Graphics&, int width, int height, bool buttonDown, int buttonX, int buttonY, int buttonW,
                       int buttonH, juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;
    void drawBubble (juce::Graphics&, juce::BubbleComponent&, const juce::Point<float>& tip,
                     const juce::Rectangle<float>& body) override;

    // Windows, alert boxes and resizers
    // The framework's alert window, kept inside the window of the component it belongs to (and
    // inside the screen): centred on a control near a window's edge it would reach past it.
    juce::AlertWindow* createAlertWindow (const juce::String& title, const juce::String& message, const juce::String& button1,
                                          const juce::String& button2, const juce::String& button3,
                                          juce::MessageBoxIconType iconType, int numButtons,
                                          juce::Component* associatedComponent) override;
    // The alert's icon hangs out of its lower left corner, unless the alert's properties hold
    // iconInsideProperty: then it is drawn whole just inside the outline.
    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea, juce::TextLayout&) override;
    static constexpr const char* iconInsideProperty = "kor_icon_inside";
    void drawDocumentWindowTitleBar (juce::DocumentWindow&, juce::Graphics&, int w, int h, int titleSpaceX, int titleSpaceW,
                                     const juce::Image* icon, bool drawTitleTextOnLeft) override;
    juce::Button* createDocumentWindowButton (int buttonType) override;
    void positionDocumentWindowButtons (juce::DocumentWindow&, int titleBarX, int titleBarY, int titleBarW, int titleBarH,
                                        juce::Button* minimiseButton, juce::Button* maximiseButton, juce::Button* closeButton,
                                        bool positionTitleBarButtonsOnLeft) override;
    void drawCornerResizer (juce::Graphics&, int w, int h, bool mouseOver, bool dragging) override;
    void drawStretchableLayoutResizerBar (juce::Graphics&, int w, int h, bool vertical, bool mouseOver, bool dragging) override;

    // Trees, file browsers, property panels and containers
    void drawTreeviewPlusMinusBox (juce::Graphics&, const juce::Rectangle<float>& area, juce::Colour colour, bool isOpen,
                                   bool mouseOver) override;
    juce::AttributedString createFileChooserHeaderText (const juce::String& title, const juce::String& instructions) override;
    void drawFileBrowserRow (juce::Graphics&, int width, int height, const juce::File&, const juce::String& filename,
                             juce::Image* icon, const juce::String& sizeText, const juce::String& dateText, bool isDirectory,
                             bool selected, int itemIndex, juce::DirectoryContentsDisplayComponent&) override;
    // A row of a file list as drawFileBrowserRow draws it, in the colours of the list component
    // (the look's own where it is null); for lists that are no DirectoryContentsDisplayComponent.
    void drawFileListRow (juce::Graphics&, int width, int height, const juce::String& filename, juce::Image* icon,
                          const juce::String& sizeText, const juce::String& dateText, bool isDirectory, bool selected,
                          const juce::Component* list);
    void layoutFileBrowserComponent (juce::FileBrowserComponent&, juce::DirectoryContentsDisplayComponent*,
                                     juce::FilePreviewComponent*, juce::ComboBox* currentPathBox, juce::TextEditor* filenameBox,
                                     juce::Button* goUpButton) override;
    void drawPropertyPanelSectionHeader (juce::Graphics&, const juce::String& name, bool isOpen, int width, int height) override;
    void drawPropertyComponentLabel (juce::Graphics&, int width, int height, juce::PropertyComponent&) override;
    juce::Rectangle<int> getPropertyComponentContentPosition (juce::PropertyComponent&) override;
    void drawGroupComponentOutline (juce::Graphics&, int width, int height, const juce::String& text,
                                    const juce::Justification& position, juce::GroupComponent&) override;
    void paintToolbarButtonLabel (juce::Graphics&, int x, int y, int width, int height, const juce::String& text,
                                  juce::ToolbarItemComponent&) override;

    // The look of a component when it is a kor::Look, else null (the defaults apply).
    static Look* of (const juce::Component& component);

    // The metrics of a component's look, or the defaults when its look is no kor::Look.
    static Metrics getMetricsFor (const juce::Component& component);

    // The colour that marks the keyboard focus on a component: its look's focused text box
    // outline, or where a look draws none, its focused combo box outline.
    static juce::Colour getFocusColourFor (const juce::Component& component);
    // The keyboard focus's mark on a part that draws none of its own (a list, a button): an
    // outline as wide as a focused text box's, just inside the area, in the focus colour.
    static void drawFocusMark (juce::Graphics& g, juce::Rectangle<int> area, const juce::Component& component);
    // The width of that outline, in pixels.
    static constexpr int focusMarkWidth = 2;

private:
    // Every palette colour the look hands out passes through this saturation factor.
    static constexpr float saturation = 1.0f;

    Palette m_palette;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Look)
};

} // namespace kor
