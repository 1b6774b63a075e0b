// JUCE takes part in the window manager's close protocol only when the protocol's atoms exist on
// the X server when it connects, which a window manager sees to. A bare Xvfb has none, so the
// atoms are made before any test runs, as a window manager would have made them.
#include <gtest/gtest.h>

#include <cstdlib>

// Last: Xlib defines macros that clash with names in GoogleTest's headers.
#include <X11/Xlib.h>

namespace
{
class WindowManagerAtoms : public ::testing::Environment
{
public:
    void SetUp() override
    {
        if (std::getenv ("DISPLAY") == nullptr)
            return;

        // Kept open: a server started without -noreset forgets its atoms when its last client
        // leaves.
        display = XOpenDisplay (nullptr);

        if (display != nullptr)
            for (auto* name : { "WM_PROTOCOLS", "WM_DELETE_WINDOW" })
                XInternAtom (display, name, False);
    }

    void TearDown() override
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

private:
    Display* display = nullptr;
};

[[maybe_unused]] auto* const windowManagerAtoms = ::testing::AddGlobalTestEnvironment (new WindowManagerAtoms);
} // namespace
