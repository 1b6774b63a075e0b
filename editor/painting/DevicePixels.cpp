#include "DevicePixels.h"

#include <cmath>

namespace device_pixels
{
namespace
{
using RendererState = juce::RenderingHelpers::SoftwareRendererSavedState;

// The renderer keeps its stack of states protected. A pointer to that member, formed in a class
// derived from the renderer, reaches it in any renderer.
struct StateAccess : juce::LowLevelGraphicsSoftwareRenderer
{
    static RendererState* stateOf (juce::LowLevelGraphicsSoftwareRenderer& renderer)
    {
        return (renderer.*(&StateAccess::stack)).operator->();
    }
};

RendererState* rendererState (juce::Graphics& g)
{
    auto* renderer = dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*> (&g.getInternalContext());
    return renderer != nullptr ? StateAccess::stateOf (*renderer) : nullptr;
}

RendererState& checkedState (juce::Graphics& g)
{
    auto* state = rendererState (g);
    jassert (state != nullptr);    // callers ask transformOf first
    return *state;
}
} // namespace

std::optional<juce::AffineTransform> transformOf (juce::Graphics& g)
{
    const auto* state = rendererState (g);

    if (state == nullptr || state->transform.isRotated)
        return {};

    const auto transform = state->transform.getTransform();

    if (transform.mat01 != 0.0f || transform.mat10 != 0.0f || ! (transform.mat00 > 0.0f) || ! (transform.mat11 > 0.0f))
        return {};

    return transform;
}

juce::AffineTransform transformWith (juce::Graphics& g, const juce::AffineTransform& userTransform)
{
    return checkedState (g).transform.getTransformWith (userTransform);
}

juce::Rectangle<int> clipBounds (juce::Graphics& g)
{
    const auto& state = checkedState (g);
    return state.clip != nullptr ? state.clip->getClipBounds() : juce::Rectangle<int>();
}

juce::Rectangle<int> largestWithin (juce::Rectangle<float> area)
{
    const auto left = (int) std::ceil (area.getX());
    const auto top = (int) std::ceil (area.getY());
    return { left, top, juce::jmax (0, (int) std::floor (area.getRight()) - left),
             juce::jmax (0, (int) std::floor (area.getBottom()) - top) };
}

Placement split (const juce::AffineTransform& transform)
{
    const auto x = std::floor (transform.mat02);
    const auto y = std::floor (transform.mat12);
    return { juce::AffineTransform (transform.mat00, transform.mat01, transform.mat02 - x, transform.mat10, transform.mat11,
                                    transform.mat12 - y),
             { (int) x, (int) y } };
}

ScopedDevicePixels::ScopedDevicePixels (juce::Graphics& g) : state (g)
{
    // Setting the colour makes the context save its state now: the saved state is the one the
    // destructor brings back, so the transform is changed only in the copy above it.
    g.setColour (juce::Colours::black);
    checkedState (g).transform = juce::RenderingHelpers::TranslationOrTransform();
}
} // namespace device_pixels
