# Sources compiled into the plug-in's shared code: everything that uses JUCE. The pro analyser lives
# with the engine but needs JUCE's FFT and strings, so it is compiled here rather than in
# ondrel_engine.
set(ONDREL_JUCE_SOURCES
    engine/ProAnalyser.cpp
    engine/ProAnalyserHop.cpp
    # The editor, and the units it paints with and analyses the display with
    editor/meter_editor/EditorControls.cpp
    editor/meter_editor/MeterCompanionWindow.cpp
    editor/meter_editor/MeterEditor.cpp
    editor/meter_editor/MeterEditorActions.cpp
    editor/meter_editor/MeterEditorCompanion.cpp
    editor/meter_editor/MeterEditorInput.cpp
    editor/meter_editor/MeterEditorLayout.cpp
    editor/meter_editor/MeterEditorPaint.cpp
    editor/meter_editor/MeterEditorPaintPro.cpp
    editor/meter_editor/MeterEditorPaintSpectrum.cpp
    editor/meter_editor/MeterEditorPaintStereo.cpp
    editor/meter_editor/MeterEditorPaintVu.cpp
    editor/meter_editor/MeterEditorRefresh.cpp
    editor/meter_editor/MeterEditorReport.cpp
    editor/meter_editor/MeterEditorScan.cpp
    editor/meter_editor/MeterEditorSetupMenu.cpp
    editor/meter_editor/SetupMenu.cpp
    editor/meter_editor/StandaloneWindowFit.cpp
    editor/meter_editor/WindowPlacement.cpp
    editor/layout_and_format/EditorFormat.cpp
    editor/layout_and_format/EditorLayout.cpp
    editor/painting/DevicePixels.cpp
    editor/painting/LevelBarScale.cpp
    editor/painting/OpaqueLayers.cpp
    editor/painting/ProDetectionPanel.cpp
    editor/painting/ScaledImageBlit.cpp
    editor/painting/SpectrumPlot.cpp
    editor/painting/StereoScope.cpp
    editor/painting/VuDialGloss.cpp
    editor/painting/VuDialScale.cpp
    editor/display_analysis/SpectrogramAnalyser.cpp
    editor/display_analysis/SpectrumAnalyser.cpp
    editor/display_analysis/StereoOutline.cpp
    # Reading and measuring audio files, and the report file
    editor/audio_files_and_report/AudioFileFormats.cpp
    editor/audio_files_and_report/CsvReport.cpp
    editor/audio_files_and_report/FileMeasurement.cpp
    editor/audio_files_and_report/FileMeasurementSideBySide.cpp
    editor/audio_files_and_report/FlacFileReader.cpp
    editor/audio_files_and_report/FlacSampleDigest.cpp
    editor/audio_files_and_report/Md5.cpp
    editor/audio_files_and_report/Mp3FileReader.cpp
    editor/audio_files_and_report/AudioTags.cpp
    editor/audio_files_and_report/Mp3StreamGaps.cpp
    editor/audio_files_and_report/PcmChunkWalk.cpp
    editor/audio_files_and_report/PcmHeaderCheckAiff.cpp
    editor/audio_files_and_report/PcmHeaderCheckWav.cpp
    editor/audio_files_and_report/VorbisFileReader.cpp
    editor/audio_files_and_report/VorbisSetupCheck.cpp
    editor/audio_files_and_report/VorbisSetupHeader.cpp
    editor/audio_files_and_report/WatchedAudioReader.cpp
    # The host's windows and the X11 layer
    editor/host_windows/HostWindowHiding.cpp
    editor/host_windows/TrackNameFromHostWindow.cpp
    editor/host_windows/platform/OwnLibraryPin.cpp
    editor/host_windows/platform/TitleText.cpp
    editor/host_windows/platform/X11ErrorShield.cpp
    editor/host_windows/platform/X11FrameExtents.cpp
    editor/host_windows/platform/X11HostWindows.cpp
    editor/host_windows/platform/X11Support.cpp
    processor/MeterProcessor.cpp
    processor/MeterProcessorAudio.cpp
    processor/MeterProcessorCompanion.cpp
    processor/MeterProcessorProAnalyser.cpp
    processor/MeterProcessorState.cpp
    processor/MeterProcessorTrackNames.cpp
)

# The analyser's sum orders and single/double precision steps are part of its results.
set_source_files_properties(engine/ProAnalyser.cpp engine/ProAnalyserHop.cpp
    PROPERTIES COMPILE_OPTIONS -ffp-contract=off)

# Without errno for sqrt and with floating-point operations free to be evaluated ahead of a choice,
# the per-bin and per-sample loops vectorise. Neither changes a result.
set_source_files_properties(editor/display_analysis/SpectrumAnalyser.cpp editor/display_analysis/StereoOutline.cpp
    PROPERTIES COMPILE_OPTIONS "-fno-math-errno;-fno-trapping-math")
