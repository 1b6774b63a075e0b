// Controls of the editor open real windows of their own (the Setup menu, the About box), and so
// does any test that clicks them while an X display is there. Without a window manager JUCE's
// peers raise harmless X errors, which Xlib's default handler would turn into an exit, so every
// test of this binary runs with a handler that ignores them. It stays in place until the process
// ends: JUCE closes its windows after the last test.
#include <gtest/gtest.h>

// Last: Xlib defines macros that clash with names in GoogleTest's headers.
#include <X11/Xlib.h>

namespace
{
class TolerantXErrors : public ::testing::Environment
{
public:
    void SetUp() override { XSetErrorHandler (&ignore); }

private:
    static int ignore (Display*, XErrorEvent*) { return 0; }
};

[[maybe_unused]] auto* const tolerantXErrors = ::testing::AddGlobalTestEnvironment (new TolerantXErrors);
} // namespace
