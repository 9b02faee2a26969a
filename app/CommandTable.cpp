/*
 * Holds the one table that describes the program's commands, settings and labelled interface
 * parts, and finds rows in it by numeric id or by text key. Each row is filled by position, so its
 * ten values must keep the order given above the table. Defaults are stored as text, which lets
 * "1", "-23.0" and "ff007acc" share a column. The array length comes from numCommandEntries: more
 * rows than that do not compile, fewer leave default-filled rows at the end. Both searches answer
 * with null on a miss, while commandRow builds on the key search and always hands back a row.
 */
#include "app/CommandTable.h"

namespace qrv
{

// id, key, name, default, flags, category, icon, toggled icon, description, hint
const kor::CommandEntry commandTable[numCommandEntries] = {
    { 32, "open_file", "Open File", "", 0xd0, "File", "_007open", "", "Open an audio file.", "" },
    { 1557, "multi-mono", "Open Multi-Mono", "1", 0x78, "File", "", "", "Open multi-mono files as one.", "" },
    { 1546, "corrupt", "Open Corrupt", "0", 0xf8, "File", "_012corruptfile", "_012corruptfileoff", "Open corrupt (and potentially dangerous) files.", "" },
    { 34, "export", "Save Metadata", "", 0xd0, "File", "_008savexml", "", "Export metadata.", "" },
    { 63, "save_image", "Save Image", "", 0xd0, "File", "_047image", "", "Save the current view as an image...", "" },
    { 1568, "lenient", "Lenient Multi-Mono", "1", 0x50, "File", "", "", "Multi-mono when first 6 characters match.", "" },
    { 1555, "autosize_meters", "Auto-Size Meters", "0", 0x78, "File", "", "", "Resize meters, when opening a file, to accommodate channel names.", "" },
    { 33, "exit", "Exit", "", 0xd0, "File", "_020exit", "", "Exit application.", "" },
    { 4098, "save_file", "Save", "0", 0x01, "", "", "", "Save file.", "" },
    { 56, "mixer", "Show Mixer", "", 0xd0, "View", "_015mixer", "", "Show audio meters or routing mixer.", "" },
    { 57, "settings", "Show Settings", "", 0xd0, "View", "_017settings", "", "Show application settings.", "" },
    { 41, "zoom_in", "Zoom In", "", 0x90, "View", "_029zoomin", "", "Zoom in horizontally.", "" },
    { 42, "zoom_out", "Zoom Out", "", 0x90, "View", "_030zoomout", "", "Zoom out horizontally.", "" },
    { 43, "zoom_up", "Zoom Up", "", 0x90, "View", "_031zoomup", "", "Zoom in vertically.", "" },
    { 44, "zoom_down", "Zoom Down", "", 0x90, "View", "_032zoomdown", "", "Zoom out vertically.", "" },
    { 1562, "zoom_at_cursor", "Zooming Location", "1", 0x78, "View", "", "", "Zoom at the play or the mouse.", "" },
    { 45, "zoom_reset", "Reset Zoom", "", 0xd0, "View", "_033zoomreset", "", "Reset zoom.", "" },
    { 1538, "on_top", "Always On Top", "0", 0xf8, "View", "_014ontop", "_014below", "Put this window on top of others.", "" },
    { 1536, "loop", "Loop", "1", 0xf8, "Transport", "_009looping", "_009loopingoff", "Enable or disable playback looping.", "" },
    { 1545, "auto_play", "Auto Play", "1", 0xf8, "Transport", "_028autoplay", "_028autoplayoff", "Start playback automatically when opening a file.", "" },
    { 1537, "follow", "Follow Playback", "1", 0xf8, "Transport", "_010follow", "_010followoff", "Select if the analyzer should follow playback position.", "" },
    { 1547, "scrolling", "Scrolling", "1", 0xf8, "Transport", "_024pagescrolling", "_024contscrolling", "Page or continuous scrolling.", "" },
    { 36, "stop", "Stop", "", 0x90, "Transport", "_004rtz", "_003stop", "Stop audio playback (or rewind).", "" },
    { 35, "play", "Play", "", 0x90, "Transport", "_002pause", "_001play", "Start audio playback (or pause).", "" },
    { 38, "rewind", "Rewind", "", 0x90, "Transport", "_005rewind", "", "Skip backward in position.", "" },
    { 37, "fast_forward", "Fast Forward", "", 0x90, "Transport", "_006fastforward", "", "Skip forward in position.", "" },
    { 40, "speed_down", "Speed Down", "", 0x90, "Transport", "_035slower", "", "Decrease playback speed (and pitch).", "" },
    { 39, "speed_up", "Speed Up", "", 0x90, "Transport", "_034faster", "", "Increase playback speed (and pitch).", "" },
    { 1569, "analyzer_mode", "Select Analyzer", "0", 0xd0, "Analysis", "_021spectrum", "_016waveform", "Set the analyzer mode.", "" },
    { 50, "view_waveform", "Waveform", "", 0x90, "Analysis", "_056waveformselect", "_056waveform", "Show the waveform analyzer.", "" },
    { 51, "view_spectrogram", "Spectrogram", "", 0x90, "Analysis", "_057spectrogramselect", "_057spectrogram", "Show the spectrogram.", "" },
    { 52, "view_mixed", "Mixed", "", 0x90, "Analysis", "_058mixedselect", "_058mixed", "Show a view that combines a waveform and a spectrogram.", "" },
    { 53, "view_spectrum", "Spectrum", "", 0x90, "Analysis", "_059spectrumselect", "_059spectrum", "Show the real-time spectrum analyzer.", "" },
    { 54, "view_loudness", "Loudness", "", 0x90, "Loudness", "_060loudnessselect", "_060loudness", "Show the loudness history graph.", "" },
    { 55, "view_distribution", "Distribution", "", 0x90, "Analysis", "_061distributionselect", "_061distribution", "Show the loudness distribution graph (loudness histogram).", "" },
    { 1561, "windowing", "Windowing Method", "7", 0x78, "Spectrum", "_046window", "", "The windowing method to use for all FFT processes.", "" },
    { 62, "freeze", "Freeze Spectrum", "", 0xd0, "Spectrum", "_022freeze", "_022freezeoff", "Freeze (pause) or resume the spectrum analysis.", "" },
    { 1556, "spectrum_decay", "Spectrum Decay", "1", 0x78, "Spectrum", "", "", "Fast or slow spectrum decay.", "" },
    { 1559, "spectrogram_scale", "Spectrogram Scale", "1", 0x78, "Spectrum", "_045scale", "", "Set the spectrogram's scale.", "" },
    { 4117, "spectrogram_lin_scale", "Linear", "0", 0x01, "Spectrum", "", "", "Use a linear scale for the spectrogram.", "" },
    { 4118, "spectrogram_log_scale", "Log", "0", 0x01, "Spectrum", "", "", "Use a logarithmic scale for the spectrogram.", "" },
    { 4119, "spectrogram_bark_scale", "Bark", "0", 0x01, "Spectrum", "", "", "Use a bark scale, which approximates the human perception of pitch.", "" },
    { 1570, "spectrogram_quality", "Spectrogram Quality", "2", 0x78, "Spectrum", "", "", "Set the quality of the spectrograms (will influence rendering time).", "" },
    { 1574, "spectrogram_colour_mode", "Spectrogram Colors", "2", 0x78, "Spectrum", "", "", "Set the colours to use by the spectrogram.", "" },
    { 1572, "spectrogram_gain", "Spectrogram Gain", "1", 0x01, "Spectrum", "", "", "Gain applied to the spectrogram (make soft sections brighter)...", "" },
    { 1571, "recalculate_spectrogram", "Re-calculate Spectrogram", "0", 0x50, "Spectrum", "", "", "Re-calculate the spectrogram with the current settings...", "" },
    { 1560, "loudness_graphs", "Loudness Graphs", "2", 0x78, "Loudness", "", "", "Select which loudness graph to show.", "" },
    { 1554, "show_loudness_zones", "Show Zones", "1", 0xf8, "Loudness", "_040loudnesszones", "", "Show loudness zones.", "" },
    { 1552, "show_int_loudness", "Show Loudness", "1", 0x78, "Loudness", "", "", "Show integrated loudness.", "" },
    { 1567, "loudness_target", "Loudness Target", "-23.0", 0x28, "Loudness", "", "", "Loudness target level.", "" },
    { 46, "view_metadata", "Show Metadata", "", 0xd0, "Metadata", "_048presmetadata", "", "Show audio metadata.", "" },
    { 48, "collapse", "Collapse Metadata", "", 0xd0, "Metadata", "_052expand", "_052collapse", "Collapse or expand the metadata tree.", "" },
    { 60, "mute", "Mute All", "", 0x90, "Transport", "_013mute", "_013unmute", "Mute or un-mute all channels.", "" },
    { 59, "clear_peaks", "Clear Peaks", "", 0xd0, "Meter", "_042clearpeaks", "", "Clear the peak hold on the meters.", "" },
    { 1544, "meter_decay", "Meter Decay", "0", 0xf8, "Meter", "_027meterdecay", "", "Select the meter decay speed.", "" },
    { 515, "mixer_size", "Mixer Size", "0.08", 0x09, "Misc", "", "", "Drag left (or right) to change the size of the meters/mixer.", "" },
    { 518, "show_welcome", "Show Welcome", "1", 0x00, "Misc", "", "", "", "" },
    { 1563, "save_mixer", "Save Mixer", "1", 0x08, "Misc", "", "", "Save the mixer and load when a new file is opened.", "" },
    { 1541, "show_timecode", "Show Timecode", "1", 0xf8, "Metadata", "_026timecode", "_026timecodeoff", "Show time as time-code.", "" },
    { 1540, "show_timestamp", "Show Timestamp", "1", 0xf8, "Metadata", "_044timestamp", "", "Show recorded time-code.", "Cannot show recorded time-code (none recorded)." },
    { 1542, "show_cues", "Show Cues", "1", 0xf8, "Metadata", "_043showcues", "", "Show or hide cue points.", "" },
    { 1543, "show_loops", "Show Loops", "1", 0xf8, "Metadata", "_037showloops", "", "Show or hide loops.", "" },
    { 1551, "show_grid", "Show Grid", "1", 0xf8, "Metadata", "_023grid", "", "Show grid lines over the analysis window.", "" },
    { 1553, "show_ruler", "Show Ruler", "1", 0xf8, "Metadata", "_025ruler", "_025ruleroff", "Show a ruler on top of the analysis window.", "" },
    { 1549, "read_metadata", "Read Metadata", "1", 0xf8, "Metadata", "_038readmetadata", "", "Read the metadata when opening a file.", "" },
    { 1550, "always_show_names", "Always Show Channel Names", "0", 0xf8, "Metadata", "_036channelnames", "", "Fade out the channel names or show permanentely.", "" },
    { 1539, "toolbar_vertical", "Toolbar Orientation", "0", 0xf8, "Toolbar", "_019edittoolbarvert", "_019edittoolbarhoriz", "Vertical or horizontal toolbar.", "" },
    { 1564, "show_toolbar", "Show Toolbar", "1", 0x78, "Toolbar", "", "", "Show the toolbar.", "" },
    { 61, "edit_toolbar", "Edit Toolbar", "", 0x50, "Toolbar", "_019edittoolbarhoriz", "", "Add or remove icons and change their order.", "" },
    { 1565, "toolbar_size", "Toolbar Size", "42", 0x28, "Toolbar", "", "", "The size of the toolbar", "" },
    { 1548, "show_tooltips", "Show Tooltips", "1", 0xf8, "Help", "_039tooltip", "", "Show tooltips in the status panel.", "" },
    { 1558, "use_gradients", "Use Gradients", "1", 0x78, "View", "", "", "Use gradients for meters and spectrum analyzer.", "" },
    { 49, "toggle_analyzer", "Toggle Analyzer", "", 0x90, "Analysis", "_016waveform", "", "Show next analyzer panel.", "" },
    { 65, "start_tutorial", "Tutorial", "", 0xd0, "Help", "_062help", "", "Start the tutorial.", "Please open a file to start the full tutorial" },
    { 58, "about", "About", "", 0xd0, "Help", "_048info", "", "Show about panel.", "" },
    { 1566, "waveform_colour", "Waveform Colour", "ff007acc", 0x28, "View", "", "", "Select the waveform colour.", "" },
    { 514, "main_window_size", "Window Size And Position", "", 0x09, "Misc", "", "", "Drag to change to size of the window.", "" },
    { 16391, "open_log_folder", "Log Folder", "0", 0x01, "", "", "", "Open the folder containing the log files.", "" },
    { 16393, "dismiss_update", "Dismiss", "0", 0x01, "", "", "", "Don't notify me of this update again.", "" },
    { 16384, "close_about", "Close", "0", 0x01, "", "", "", "Close the about screen.", "" },
    { 4096, "file_browser", "File Browser", "0", 0x01, "", "", "", "Select an audio file to open or audition.", "" },
    { 4099, "cancel_file", "Cancel", "0", 0x01, "", "", "", "Close the file browser.", "" },
    { 4100, "file_info_panel", "File Info", "0", 0x01, "", "", "", "Additional file details.", "" },
    { 4101, "file_info_resizer", "File Info Re-sizer", "0", 0x01, "", "", "", "Re-size the file info panel.", "" },
    { 4102, "url_homepage", "Homepage", "0", 0x01, "", "", "", "Open the Ferrant Audio homepage.", "" },
    { 4104, "metadata_resizer", "Metadata Size", "0", 0x01, "", "", "", "Drag up (or down) to change the size of the metadata panel.", "" },
    { 4103, "metadata_panel", "Metadata Panel", "0", 0x01, "", "", "", "Here all information about the audio file is shown.", "" },
    { 4105, "audio_props_panel", "Audio", "0", 0x01, "", "", "", "Here you can change the setting of the audio device.", "" },
    { 4106, "analysis_props_panel", "Analysis", "0", 0x01, "", "", "", "Here you can set the analysis configuration.", "" },
    { 4107, "key_props_panel", "Keyboard", "0", 0x01, "", "", "", "Here you can assign keyboard shortcuts.", "" },
    { 4108, "options_props_panel", "Options", "0", 0x01, "", "", "", "Here you can find general application settings.", "" },
    { 4109, "view_props_panel", "View", "0", 0x01, "", "", "", "Here you can change view settings.", "" },
    { 4128, "speaker_map_panel", "Speakers", "0", 0x01, "", "", "", "Here you can map the output speakers.", "" },
    { 4110, "cursor_time", "Current", "0", 0x01, "", "", "", "Time at the playback cursor. (click to manually set the time)", "" },
    { 4111, "duration_time", "Duration", "0", 0x01, "", "", "", "Total duration of the audio file.", "" },
    { 4112, "value_at_mouse", "Mouse", "0", 0x01, "", "", "", "The value at the mouse cursor.", "" },
    { 4113, "status_bar", "Status Bar", "0", 0x01, "", "", "", "The status bar, where you can see tooltips of the current controls", "" },
    { 4114, "spectrogram_progress", "Spectrogram Progress", "0", 0x01, "", "", "", "The progress of the spectrogram calculations.", "" },
    { 4115, "loudness_progress", "Loudness Progress", "0", 0x01, "Loudness", "", "", "The progress of the loudness calculations.", "" },
    { 4116, "toolbar", "Toolbar", "0", 0x01, "", "", "", "Toolbar. You can edit the contents, change the size and orientation.", "" },
    { 16394, "audio_buffer_size", "Buffer Size", "0", 0x01, "Misc", "", "", "Set the buffer size to use with the audio device.", "" },
    { 16395, "show_control_panel", "Audio Device Settings", "0", 0x01, "Misc", "", "", "Open device specific settings.", "" },
    { 16396, "reset_device", "Reset Audio Device", "0", 0x01, "Misc", "", "", "Reset and re-initialize the audio device.", "" },
    { 16397, "output_audio_device", "Audio Output", "0", 0x01, "Misc", "", "", "Select the output channels to use.", "" },
    { 16398, "input_audio_device", "Audio Input", "0", 0x01, "Misc", "", "", "Select the input channels to use.", "" },
    { 16399, "device_sample_rate", "Sample Rate", "0", 0x01, "Misc", "", "", "Sample rate the audio device will run at.", "" },
    { 16400, "audio_device_test", "Test", "0", 0x01, "Misc", "", "", "Press this to test the audio output. Watch out for loud levels!!", "" },
    { 16401, "device_type", "Device Type", "0", 0x01, "Misc", "", "", "The type of device driver to use.", "" },
    { 16390, "update", "Update", "0", 0x01, "", "", "", "Download the latest version.", "" },
    { 4120, "wave_panel", "Wave Panel", "0", 0x01, "", "", "", "", "" },
    { 4121, "main_component", "Main Component", "0", 0x01, "", "", "", "", "" },
    { 64, "set_cursor_time", "Set Cursor Time", "", 0x10, "Transport", "", "", "Set the playback cursor to a specific time.", "" },
    { 66, "metadata_type", "Metadata Type", "", 0x10, "Metadata", "_048presmetadata", "", "Select a metadata presentation or raw audio metadata chunks.", "" },
    { 4121, "back_file", "Back", "0", 0x01, "", "", "", "Go back.", "" },
    { 4122, "forward_file", "Forward", "0", 0x01, "", "", "", "Go forward.", "" },
    { 4123, "file_filter", "Filter Files", "0", 0x01, "", "", "", "Filter the file results.", "" },
    { 4124, "local_drive_list", "Local Drives", "0", 0x01, "", "", "", "List of local drives.", "" },
    { 4125, "removable_drive_list", "Removable Drives", "0", 0x01, "", "", "", "List of removable drives.", "" },
    { 4126, "quick_links", "Quick Links", "0", 0x01, "", "", "", "List of quick links (drag to create new ones).", "" },
    { 4127, "network_links", "Network Links", "0", 0x01, "", "", "", "List of network drives.", "" },
    { 4129, "output_channel_label", "Output Name", "0", 0x01, "", "", "", "The name of the output you want to assign a channel to.", "" },
    { 4130, "output_channel_assigned", "Assigned Output", "0", 0x01, "", "", "", "The channel type you want to assign to this output.", "" },
    { 519, "speaker_map", "Speaker Map", "0", 0x08, "Misc", "", "", "", "" },
    { 4131, "output_channel_default", "Default Outputs", "0", 0x01, "", "", "", "Set the default speaker assignments.", "" },
    { 4132, "routing_matrix_panel", "Routing", "0", 0x01, "", "", "", "Here you can change the routing from input to output.", "" },
    { 520, "routing_matrix_state", "Routing", "", 0x08, "Misc", "", "", "", "" },
    { 4133, "open_mixer_preset", "Open", "0", 0x01, "", "", "_064openmixer", "Open a mixer preset file.", "" },
    { 4134, "save_mixer_preset", "Save", "0", 0x01, "", "", "_063savemixer", "Save the current mixer state to a file.", "" },
    { 4135, "reset_mixer", "Reset", "0", 0x01, "", "", "_065refresh", "Reset the mixer to it's default state.", "" },
    { 4136, "clear_solo", "Solos", "0", 0x01, "", "", "", "Clear the soloed channel.", "" },
    { 4137, "clear_mutes", "Mutes", "0", 0x01, "", "", "", "Clear the muted channel(s).", "" },
    { 4138, "total_gain", "Gain", "1", 0x80, "", "", "", "Set the total output gain.", "" },
    { 1434529, "routing_matrix", "Routing", "0", 0x01, "", "", "", "Mix any input to any output. Red slider sets total levels. Double click edits. Shift click for fine tuning.", "" },
    { 1434530, "routing_input", "Routing Input", "0", 0x01, "", "", "", "This is the list of inputs. You can mute or solo any channel.", "" },
    { 1434531, "routing_output", "Routing Output", "0", 0x01, "", "", "", "This is the list of outputs. You can mute or solo any channel.", "" },
    { 4139, "meters_panel", "Meters", "0", 0x01, "", "", "", "The input meters. Double click to clear peaks.", "" },
    { 4140, "path", "File Path", "", 0x01, "", "", "", "The current file path. Enter a value here to move quickly.", "" },
    { 4141, "delete_quick_link", "Delete", "", 0x01, "", "", "", "Delete this quick link.", "" },
    { 4143, "close_settings", "Close", "", 0x01, "", "", "", "Close the settings panel.", "" },
    { 1573, "hi_q_resampling", "Re-sampling Quality", "1", 0x28, "Audio", "", "", "Use a higher quality (but more CPU heavy) re-sampling algorithm.", "" },
};

// Finds a row by its number, walking the table from the top and stopping at the first match, so
// row order decides whenever an id is repeated. The result points into the constant table itself:
// it stays valid until the program ends, must not be deleted, and gives no way to change the row.
// JUCE's CommandID is a plain int, so ids coming from the framework select this overload without
// conversion. A string literal selects the key overload instead.
const kor::CommandEntry* findCommandEntry (juce::int32 id)
{
    // The loop variable has to be a reference. With a plain auto each pass would copy the row, and
    // the address returned below would point at a local that is gone once the function returns.
    // The rows are not sorted by id (the table starts 32, 1557, 1546, 34), so a binary search
    // would miss entries unless the table were reordered first. For id 1536 the loop passes
    // eighteen rows and stops at the nineteenth, "loop".
    for (const auto& entry : commandTable)
        if (entry.id == id)
            return &entry;

    // Reached only after every row has been compared. Null is the ordinary answer for an unknown
    // id and raises no assertion, so callers have to test the pointer before using it. The
    // numbering has gaps, which means that lying between two known ids proves nothing: 46 is
    // "view_metadata" and 48 is "collapse", yet 47 has no row and ends here.
    return nullptr;
}

// Finds a row by its text key, with the same first-match order and the same pointer into the table
// as the search by id. Use it when a key may legitimately be unknown, because a miss is reported
// quietly through null; commandRow is the variant for keys that are expected to exist. Renaming a
// key in the table breaks every lookup that still passes the old text, and the compiler cannot
// notice, since keys are matched only at run time.
const kor::CommandEntry* findCommandEntry (const juce::String& key)
{
    // Compares the key column, not the displayed name: "export" finds id 34, while its name "Save
    // Metadata" finds nothing. Names could not serve here because they repeat; "Close" belongs to
    // both "close_about" (16384) and "close_settings" (4143). The match is exact and
    // case-sensitive, so "Loop" does not find "loop". Each step is a string comparison and a miss
    // costs one for every row, so code that needs the same row over and over can keep the pointer
    // instead of searching again.
    for (const auto& entry : commandTable)
        if (entry.getKey() == key)
            return &entry;

    // No key matched in the whole table. A small difference in spelling is enough to end up here:
    // "multi-mono" is written with a hyphen, so "multi_mono" gives null although most other keys
    // use underscores. commandRow depends on this null to tell a miss from a hit, so returning a
    // substitute row from here would bypass its assertion.
    return nullptr;
}

// Returns the row for a key that the caller knows to be in the table, so that its fields can be
// read without a null check. The precondition is therefore an existing key; for text that might
// not match, call findCommandEntry and test the result. The reference stays valid until the
// program ends and may be kept. What it gives is the constant description of a command, including
// its default as text, and nothing written elsewhere at run time shows up in it.
const kor::CommandEntry& commandRow (const juce::String& key)
{
    // The argument is a juce::String, so this calls the search by key and not the one by id.
    // Declaring the pointer inside the condition keeps it out of the code below, where it would be
    // null. On a hit the reference is bound to the table row itself and no copy is made:
    // commandRow ("toolbar_size") yields the row with id 1565 and default "42", at the same
    // address that findCommandEntry returns.
    if (const auto* entry = findCommandEntry (key))
        return *entry;

    // Getting here means the key is misspelled or its row has been removed or renamed, which is a
    // programming mistake and not a condition to handle at run time. In a debug build under a
    // debugger this stops at the spot, with the calling code still on the stack. In a release
    // build the assertion does not halt anything, so the lines below still have to produce a valid
    // result.
    jassertfalse;
    // The fallback has to be static because the function returns a reference; an ordinary local
    // would be destroyed on return and leave the caller with a dangling one. It is created the
    // first time a lookup fails and shared by all later failures, and the language guarantees a
    // single initialisation even if several threads arrive together. Being const, it cannot be
    // filled in by one caller and then seen by the next.
    static const kor::CommandEntry blank {};
    // The caller carries on with a row that holds nothing from the table, and no null check can
    // reveal it. Code that must tell a miss from a hit should use findCommandEntry, since this
    // object is separate from the table and its address equals that of no row.
    return blank;
}

} // namespace qrv
