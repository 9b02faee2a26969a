#pragma once

// The colour ids of every widget, view and panel of the program, in one place, so that the looks
// and the classes that read the colours agree on the numbers. Each owner derives from its block
// (class StatusLabel : public RefreshingComponent, public StatusLabelColourIds) and so declares
// its ids in the framework's manner (kor::StatusLabel::backgroundColourId); the looks set them by
// these names. The level meters, which are a namespace rather than one class, take the enum
// vyd::SoundMeter::ColourIds as it stands. The application's own panels are listed here too: the
// id space is the program's.

namespace kor
{

struct StatusLabelColourIds
{
    enum ColourIds : int
    {
        backgroundColourId = 0x1034730,
        invertedBackgroundColourId = 0x1034731,
        textColourId = 0x1034732,
        invertedTextColourId = 0x1034733,
        flashTextColourId = 0x1034734,
        alertTextColourId = 0x1034735
    };
};

struct ProgressBarColourIds
{
    enum ColourIds : int
    {
        backgroundColourId = 0x1376ae0,
        barColourId = 0x1376ae1,
        confirmColourId = 0x1376ae2,
        textColourId = 0x1376ae3
    };
};

struct AboutComponentColourIds
{
    enum ColourIds : int
    {
        backgroundColourId = 0x7934b100,
        titleTextColourId = 0x7934b101,   // title; names in both tables
        makerTextColourId = 0x7934b102,   // "by", the maker and the notice line
        footerTextColourId = 0x7934b103,
        footerBackgroundColourId = 0x7934b104,
        valueTextColourId = 0x7934b105,   // values in both tables
        linkTextColourId = 0x7934b106,    // web-link, log-folder and close buttons
        buttonRowColourId = 0x7934b107,   // background of the action button row
        dismissTextColourId = 0x7934b108,
        updateTextColourId = 0x7934b109
    };
};

struct FileBrowserDialogColourIds
{
    enum ColourIds : int
    {
        backgroundColourId = 0x3e05300
    };
};

// The toolbar's customisation dialog, in the block of the framework's toolbar ids. The framework's
// dialog paints itself white whatever the look says; the toolbar that opens it gives it this
// colour.
struct ToolbarColourIds
{
    enum ColourIds : int
    {
        customisationDialogBackgroundColourId = 0x1003260
    };
};

struct FolderSelectionColourIds
{
    enum ColourIds : int
    {
        backgroundColourId = 0x94b2c80,
        filterBackgroundColourId = 0x94b2c81,
        iconColourId = 0x94b2c82
    };
};

struct FolderComponentColourIds
{
    enum ColourIds : int
    {
        hoverBackgroundColourId = 0x5834a81,
        textColourId = 0x5834a82,
        hoverTextColourId = 0x5834a83,
        deleteIconColourId = 0x5834a84
    };
};

struct PopupWindowColourIds
{
    enum ColourIds : int
    {
        backdropColourId = 0x58a2c400,
        bodyColourId = 0x58a2c401,
        borderColourId = 0x58a2c402,
        textColourId = 0x58a2c403,
        titleColourId = 0x58a2c404,
        iconColourId = 0x58a2c405
    };
};

struct SpectrogramComponentColourIds
{
    enum ColourIds : int
    {
        backgroundColourId = 0x8003840,
        textColourId = 0x8003841,
        baseColourId = 0x8003842,         // base colour handed to the spectrogram calculation
        axisLineColourId = 0x8003843
    };
};

struct WaveComponentColourIds
{
    enum ColourIds : int
    {
        backgroundColourId = 0x8000770,
        waveformColourId = 0x8000771,
        spareColourId = 0x8000772,        // in the range, not read by the view
        labelColourId = 0x8000773
    };
};

struct LoudnessComponentColourIds
{
    enum ColourIds : int
    {
        spareColourId = 0x8577320,
        momentaryColourId = 0x8577322,
        shortTermColourId = 0x8577323,
        targetZoneColourId = 0x8577324,
        gateZoneColourId = 0x8577325,
        integratedColourId = 0x8577326,
        textColourId = 0x8577327
    };
};

struct LoudnessDistComponentColourIds
{
    enum ColourIds : int
    {
        backgroundColourId = 0x594830,
        inRangeColourId = 0x594831,
        outOfRangeColourId = 0x594832,
        textColourId = 0x594833,
        spareColourId = 0x594834
    };
};

struct ZoomableOverlayColourIds
{
    enum ColourIds : int
    {
        backgroundColourId = 0x8068470,
        rulerTextColourId = 0x8068471,
        rulerTextAltColourId = 0x8068472,
        rulerBandColourId = 0x8068473,
        rulerBandAltColourId = 0x8068474,
        cursorColourId = 0x8068475,
        cursorShadowColourId = 0x8068476,
        gridColourId = 0x8068477,
        cueColourId = 0x8006376,
        loopColourId = 0x8006377
    };
};

struct SliderMatrixColourIds
{
    enum ColourIds : int
    {
        cellColourId = 0x1483c20,
        backgroundColourId = 0x1483c21,
        sliderColourId = 0x1483c22,
        totalSliderColourId = 0x1483c23,
        textColourId = 0x1483c24,
        editorOutlineColourId = 0x1483c25,
        editorHighlightColourId = 0x1483c26,
        editorHighlightedTextColourId = 0x1483c27,
        edgeColourId = 0x1483c28,
        flaggedCellColourId = 0x1483c29
    };
};

struct SliderMatrixHeaderColourIds
{
    enum ColourIds : int
    {
        labelTextColourId = 0x3d5e620,
        buttonTextColourId = 0x3d5e621,
        buttonHoverTextColourId = 0x3d5e622,
        buttonOutlineColourId = 0x3d5e623,
        buttonOnOutlineColourId = 0x3d5e624,
        buttonOnTextColourId = 0x3d5e625,
        levelBackgroundColourId = 0x3d5e626,
        levelColourId = 0x3d5e627
    };
};

} // namespace kor

namespace vyd::SoundMeter
{

// Colours of the meters. Each is read from the component itself, else from its look-and-feel,
// else the meters' own default.
enum ColourIds : int
{
    backgroundColourId = 0x1a03201,   // fill of the meter area
    tickMarkColourId = 0x1a03202,     // tick-mark lines
    textColourId = 0x1a03203,         // header text and the scale labels
    spare1ColourId = 0x1a03204,       // 0x1a03204 and 0x1a03206 to 0x1a03209: set by the look, not drawn
    textValueColourId = 0x1a03205,    // peak value text
    spare2ColourId = 0x1a03206,
    spare3ColourId = 0x1a03207,
    spare4ColourId = 0x1a03208,
    spare5ColourId = 0x1a03209,
    peakHoldColourId = 0x1a03210      // peak-hold line
};

} // namespace vyd::SoundMeter

namespace qrv
{

struct StatusPanelColourIds
{
    enum ColourIds : int
    {
        backgroundColourId = 0x1048280,
        textColourId = 0x1048281,
        highlightColourId = 0x1048282
    };
};

struct MetadataPanelColourIds
{
    enum ColourIds : int
    {
        backgroundColourId = 0x8000280,
        itemTextColourId = 0x8000281,
        itemHighlightColourId = 0x8000282,
        itemSelectedTextColourId = 0x8000283,
        itemExtraColour1Id = 0x8000284,
        headerBackgroundColourId = 0x8000285,
        headerTextColourId = 0x8000286,
        itemExtraColour2Id = 0x8000287,
        itemLabelColourId = 0x8000288
    };
};

struct SettingsPanelColourIds
{
    enum ColourIds : int
    {
        backgroundColourId = 0x1067280,
        tabColourId = 0x1067282
    };
};

struct SpectrumComponentColourIds
{
    enum ColourIds : int
    {
        labelColourId = 0x8005640,
        gradientTopColourId = 0x8005641,
        fillColourId = 0x8005642,
        textColourId = 0x8005643,         // set by the look, not read by the view
        backgroundColourId = 0x8005644,
        gridColourId = 0x8005645
    };
};

} // namespace qrv
