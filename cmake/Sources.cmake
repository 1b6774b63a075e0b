# Sources compiled into the plug-in's shared code: everything that uses JUCE. The pro analyser lives
# with the engine but needs JUCE's FFT and strings, so it is compiled here rather than in
# ondrel_engine.
set(ONDREL_JUCE_SOURCES
    engine/ProAnalyser.cpp
    processor/MeterProcessor.cpp
)
