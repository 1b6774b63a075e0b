# Sources compiled into the plug-in's shared code: everything that uses JUCE. The pro analyser lives
# with the engine but needs JUCE's FFT and strings, so it is compiled here rather than in
# ondrel_engine.
set(ONDREL_JUCE_SOURCES
    engine/ProAnalyser.cpp
    engine/ProAnalyserHop.cpp
    editor/AudioFileFormats.cpp
    editor/CsvReport.cpp
    editor/FileMeasurement.cpp
    editor/FileMeasurementSideBySide.cpp
    editor/FlacFileReader.cpp
    editor/Mp3FileReader.cpp
    editor/VorbisFileReader.cpp
    editor/VorbisSetupCheck.cpp
    editor/VorbisSetupHeader.cpp
    editor/PcmHeaderCheck.cpp
    editor/WatchedAudioReader.cpp
    editor/SpectrumAnalyser.cpp
    editor/SpectrogramAnalyser.cpp
    editor/platform/TitleText.cpp
    editor/platform/X11Support.cpp
    editor/platform/X11HostWindows.cpp
    editor/platform/X11ErrorShield.cpp
    editor/platform/X11FrameExtents.cpp
    editor/TrackNameFromHostWindow.cpp
    editor/HostWindowHiding.cpp
    editor/MeterCompanionWindow.cpp
    editor/EditorControls.cpp
    editor/EditorFormat.cpp
    editor/EditorLayout.cpp
    editor/LevelBarScale.cpp
    editor/SetupMenu.cpp
    editor/VuDialGloss.cpp
    editor/DevicePixels.cpp
    editor/OpaqueLayers.cpp
    editor/VuDialScale.cpp
    editor/MeterEditor.cpp
    editor/MeterEditorActions.cpp
    editor/MeterEditorCompanion.cpp
    editor/MeterEditorInput.cpp
    editor/MeterEditorLayout.cpp
    editor/MeterEditorPaint.cpp
    editor/MeterEditorPaintPro.cpp
    editor/MeterEditorPaintSpectrum.cpp
    editor/MeterEditorPaintStereo.cpp
    editor/MeterEditorPaintVu.cpp
    editor/MeterEditorRefresh.cpp
    editor/MeterEditorReport.cpp
    editor/MeterEditorScan.cpp
    editor/MeterEditorSetupMenu.cpp
    editor/ProDetectionPanel.cpp
    editor/ScaledImageBlit.cpp
    editor/SpectrumPlot.cpp
    editor/StereoScope.cpp
    editor/StereoOutline.cpp
    processor/MeterProcessorAudio.cpp
    processor/MeterProcessorCompanion.cpp
    processor/MeterProcessor.cpp
    processor/MeterProcessorState.cpp
    processor/MeterProcessorProAnalyser.cpp
    processor/MeterProcessorTrackNames.cpp
)

# The analyser's sum orders and single/double precision steps are part of its results.
set_source_files_properties(engine/ProAnalyser.cpp engine/ProAnalyserHop.cpp
    PROPERTIES COMPILE_OPTIONS -ffp-contract=off)

# Without errno for sqrt and with floating-point operations free to be evaluated ahead of a choice,
# the per-bin and per-sample loops vectorise. Neither changes a result.
set_source_files_properties(editor/SpectrumAnalyser.cpp editor/StereoOutline.cpp PROPERTIES COMPILE_OPTIONS "-fno-math-errno;-fno-trapping-math")
