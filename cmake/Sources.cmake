# Sources compiled into the plug-in's shared code: everything that uses JUCE. The pro analyser lives
# with the engine but needs JUCE's FFT and strings, so it is compiled here rather than in
# ondrel_engine.
set(ONDREL_JUCE_SOURCES
    engine/ProAnalyser.cpp
    engine/ProAnalyserHop.cpp
    editor/AudioFileFormats.cpp
    editor/FileMeasurement.cpp
    editor/FileMeasurementSideBySide.cpp
    editor/FlacFileReader.cpp
    editor/Mp3FileReader.cpp
    editor/VorbisFileReader.cpp
    editor/VorbisSetupCheck.cpp
    editor/VorbisSetupHeader.cpp
    editor/WatchedAudioReader.cpp
    editor/SpectrumAnalyser.cpp
    editor/SpectrogramAnalyser.cpp
    editor/HostWindows.cpp
    editor/TrackNameFromHostWindow.cpp
    processor/AudioRoad.cpp
    processor/CompanionControl.cpp
    processor/MeterProcessor.cpp
    processor/ProcessorState.cpp
    processor/SharedProAnalyser.cpp
    processor/TrackNames.cpp
)

# The analyser's sum orders and single/double precision steps are part of its results.
set_source_files_properties(engine/ProAnalyser.cpp engine/ProAnalyserHop.cpp
    PROPERTIES COMPILE_OPTIONS -ffp-contract=off)
