#include "CompanionTestSupport.h" // first: it sets the order of the JUCE and X headers

#include "support/ChildTestRun.h"
#include "support/ProcessEnvironment.h"

#include <cstdint>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

// Our windows at display scale 2 on a 2000 x 1600 screen, which holds 1000 x 800 of JUCE's logical
// pixels: less than the smallest size of either window. JUCE reads the scale from the desktop's
// settings manager (XSETTINGS, Gdk/WindowScalingFactor) when it connects to the X server, and uses
// it in a standalone application only. Each test runs again in a program of its own, on a
// 2000 x 1600 X server of its own, without a window manager and with openbox, and plays the
// settings manager there before anything connects. The screens are left as PNGs in the gallery.

namespace
{
using namespace companion_test;

const juce::Rectangle<int> screen { 0, 0, 2000, 1600 };

/** Plays the desktop's settings manager while it lives: owns the XSETTINGS selection of screen 0
    and publishes Gdk/WindowScalingFactor on its window. JUCE looks for the displays' scales only
    through XRandR, and only when the root window has a work area (a window manager's
    _NET_WORKAREA): without a manager it gives the root window one, the whole screen.
*/
class DesktopScaleSetting
{
public:
    DesktopScaleSetting (X11TestDisplay& display, int scale) : x (display), owner (x.create (0, false, false))
    {
        x.setProperty (owner, "_XSETTINGS_SETTINGS", x.atom ("_XSETTINGS_SETTINGS"), settingsWithScale (scale));
        XSetSelectionOwner (x.display, x.atom ("_XSETTINGS_S0"), owner, CurrentTime);

        if (! x.windowManagerRunning())
        {
            const long workArea[] { screen.getX(), screen.getY(), screen.getWidth(), screen.getHeight() };
            XChangeProperty (x.display, x.root(), x.atom ("_NET_WORKAREA"), XA_CARDINAL, 32, PropModeReplace,
                             reinterpret_cast<const unsigned char*> (workArea), 4);
        }

        XSync (x.display, False);
    }

    // The selection goes with its owner's window.
    ~DesktopScaleSetting() { x.destroy (owner); }

private:
    /** The settings property holding that one integer setting, least significant bytes first. */
    static std::string settingsWithScale (int scale)
    {
        const std::string name = "Gdk/WindowScalingFactor";
        std::string bytes;
        const auto card = [&bytes] (uint32_t value, int numBytes)
        {
            for (int i = 0; i < numBytes; ++i)
                bytes += (char) ((value >> (8 * i)) & 0xff);
        };

        card (LSBFirst, 4);                // byte order, padded
        card (1, 4);                       // the settings' serial number
        card (1, 4);                       // how many settings
        card (0, 2);                       // an integer, padded
        card ((uint32_t) name.size(), 2);
        bytes += name;
        bytes.append ((4 - name.size() % 4) % 4, '\0');
        card (0, 4);                       // the serial number of its last change
        card ((uint32_t) scale, 4);
        return bytes;
    }

    X11TestDisplay& x;
    const ::Window owner;
};

/** The test program passes for a standalone application while this lives, so that JUCE applies the
    desktop's scale to the displays it reads when its desktop is first used. JUCE's connection to the
    X server is made before, as in every other test program (a standalone application's would take
    over the error handling).
*/
class PassingForAStandaloneApplication
{
public:
    PassingForAStandaloneApplication()
    {
        juce::XWindowSystem::getInstance();
        juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
    }

    ~PassingForAStandaloneApplication() { juce::JUCEApplicationBase::createInstance = nullptr; }

    JUCE_DECLARE_NON_COPYABLE (PassingForAStandaloneApplication)
};

/** The standalone program, started with a home folder of its own (it keeps its settings there) and
    ended with this object.
*/
class StandaloneProgram
{
public:
    StandaloneProgram() : home (juce::File::createTempFile ("home"))
    {
        home.createDirectory();
        std::vector<std::string> arguments { ONDREL_STANDALONE_PROGRAM };
        auto environment = test_support::environmentWith ({ "HOME=" + home.getFullPathName().toStdString() });
        auto argv = test_support::pointersTo (arguments);
        auto envp = test_support::pointersTo (environment);

        // Its messages about audio devices are of no interest here.
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init (&quiet);
        posix_spawn_file_actions_addopen (&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen (&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

        if (posix_spawn (&pid, argv[0], &quiet, nullptr, argv.data(), envp.data()) != 0)
            pid = -1;

        posix_spawn_file_actions_destroy (&quiet);
    }

    ~StandaloneProgram()
    {
        if (pid > 0)
        {
            kill (pid, SIGTERM);

            for (int waited = 0; waitpid (pid, nullptr, WNOHANG) == 0; waited += 10)
            {
                if (waited > 10000)
                {
                    kill (pid, SIGKILL);
                    waitpid (pid, nullptr, 0);
                    break;
                }

                juce::Thread::sleep (10);
            }
        }

        home.deleteRecursively();
    }

    bool started() const { return pid > 0; }

private:
    const juce::File home;
    pid_t pid = -1;

    JUCE_DECLARE_NON_COPYABLE (StandaloneProgram)
};

/** A shown window named name, searched for through the whole window tree (a window manager puts
    its windows in frames); 0 when there is none.
*/
::Window findShownWindow (X11TestDisplay& x, ::Window from, const char* name)
{
    XTextProperty title {};
    const auto named = XGetWMName (x.display, from, &title) != 0 && title.value != nullptr
                       && std::string (reinterpret_cast<const char*> (title.value), title.nitems) == name;

    if (title.value != nullptr)
        XFree (title.value);

    if (named && x.isViewable (from))
        return from;

    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int numChildren = 0;
    ::Window found = 0;

    if (XQueryTree (x.display, from, &root, &parent, &children, &numChildren) != 0)
        for (unsigned int i = 0; i < numChildren && found == 0; ++i)
            found = findShownWindow (x, children[i], name);

    if (children != nullptr)
        XFree (children);

    return found;
}

/** The top-level window that holds the window: under a window manager its frame, else itself. */
::Window outermostWindowOf (X11TestDisplay& x, ::Window window)
{
    for (;;)
    {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned int numChildren = 0;

        if (XQueryTree (x.display, window, &root, &parent, &children, &numChildren) == 0)
            return window;

        if (children != nullptr)
            XFree (children);

        if (parent == root || parent == 0)
            return window;

        window = parent;
    }
}

/** Whether the window's content has been painted: the pixel at its centre is no longer the black
    of a window not drawn yet (the editor's darkest colour is not black).
*/
bool painted (X11TestDisplay& x, ::Window window)
{
    const auto centre = screenGeometry (x, window).getCentre();
    auto* shot = XGetImage (x.display, x.root(), centre.x, centre.y, 1, 1, AllPlanes, ZPixmap);

    if (shot == nullptr)
        return false;

    const auto pixel = XGetPixel (shot, 0, 0) & 0xffffff;
    XDestroyImage (shot);
    return pixel != 0;
}

/** The screen as a PNG in the gallery, for a reviewer. */
void writeScreenToGallery (X11TestDisplay& x, const juce::String& name)
{
    auto* shot = XGetImage (x.display, x.root(), 0, 0, (unsigned) screen.getWidth(), (unsigned) screen.getHeight(),
                            AllPlanes, ZPixmap);
    ASSERT_NE (shot, nullptr);
    juce::Image image (juce::Image::RGB, screen.getWidth(), screen.getHeight(), false);

    for (int py = 0; py < screen.getHeight(); ++py)
        for (int px = 0; px < screen.getWidth(); ++px)
        {
            const auto pixel = XGetPixel (shot, px, py);
            image.setPixelAt (px, py, juce::Colour ((juce::uint8) (pixel >> 16), (juce::uint8) (pixel >> 8), (juce::uint8) pixel));
        }

    XDestroyImage (shot);

    const auto file = juce::File (ONDREL_GALLERY_DIR).getChildFile (name + (x.windowManagerRunning() ? "-openbox" : "") + ".png");
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk()) << file.getFullPathName();
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
}

class HiDpiScreen : public CompanionFixture
{
protected:
    /** In the test program: runs the test again on an X server of its own with a 2000 x 1600 screen,
        without a window manager and with openbox, and returns true. In those runs: false.
    */
    bool ranOnScreensOfTheirOwn()
    {
        if (test_support::inChildRun())
            return false;

        const auto screenSize = std::to_string (screen.getWidth()) + "x" + std::to_string (screen.getHeight());

        for (const std::string manager : { "none", "openbox" })
            EXPECT_EQ (test_support::runCurrentTestInChild ({ "--x-server=" + manager, "--x-screen=" + screenSize }, {}), 0)
                << "the same test on a " << screenSize << " screen of its own failed; window manager: " << manager;

        return true;
    }
};

TEST_F (HiDpiScreen, TheCompanionWindowOpensAtTheLargestSizeThatFitsWithItsTitleBarOnTheScreen)
{
    if (ranOnScreensOfTheirOwn())
        return;

    ASSERT_EQ (juce::XWindowSystem::getInstanceWithoutCreating(), nullptr) << "JUCE connected before the scale was set";
    DesktopScaleSetting scale (x, 2);
    PassingForAStandaloneApplication standalone;
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    ASSERT_NE (display, nullptr);
    ASSERT_EQ (display->scale, 2.0);
    ASSERT_EQ (display->userArea, juce::Rectangle<int> (0, 0, 1000, 800));

    // Without a host editor. Centred at the editor's size, 1180 x 940, it was at -90, -70, its top
    // 140 pixels of the screen's above it; the smallest companion window is 960 x 850.
    switchCompanion (true);
    auto* window = processor->getCompanionWindow();
    ASSERT_NE (window, nullptr);
    const auto client = (::Window) nativeWindowOf (*window);

    if (! x.windowManagerRunning())
    {
        // As wide as the screen, its smallest height, at the top-left corner.
        EXPECT_TRUE (letJuceRunUntil (x, [&]
        {
            return isShown (x, *window) && screenGeometry (x, client) == juce::Rectangle<int> (0, 0, 2000, 1700);
        }));
        EXPECT_EQ (window->getBounds(), juce::Rectangle<int> (0, 0, 1000, 850));
    }
    else
    {
        // openbox puts its frame where the window was asked to go; the editor moves the window once
        // the frame is known, and again if the frame changes its place. JUCE keeps a frame's size in
        // whole logical pixels, rounded down: openbox's 1-pixel sides count as none.
        ASSERT_TRUE (letJuceRunUntil (x, [&]
        {
            const auto frame = window->getPeer()->getFrameSizeIfPresent();
            return isShown (x, *window) && frame && frame->getTop() > 0;
        }));
        tickCompanion (x, *processor, 30);

        // The frame, title bar first, at the top-left corner; the window its smallest height.
        EXPECT_TRUE (letJuceRunUntil (x, [&]
        {
            return screenGeometry (x, outermostWindowOf (x, client)).getTopLeft() == juce::Point<int>();
        }));
        EXPECT_GT (screenGeometry (x, client).getY(), 0);
        EXPECT_EQ (screenGeometry (x, client).getHeight(), 1700);
        EXPECT_LE (screenGeometry (x, outermostWindowOf (x, client)).getRight(), screen.getRight() + 2);
    }

    // Where it stays.
    const auto placed = screenGeometry (x, outermostWindowOf (x, client));
    tickCompanion (x, *processor, 60);
    letJuceRun (x, 200);
    EXPECT_EQ (screenGeometry (x, outermostWindowOf (x, client)), placed);

    writeScreenToGallery (x, "companion-window-2000x1600-at-2x");
}

TEST_F (HiDpiScreen, TheStandaloneWindowOpensAtTheLargestSizeThatFitsWithItsTitleBarOnTheScreen)
{
    if (ranOnScreensOfTheirOwn())
        return;

    // The program is a JUCE application and reads the scale itself.
    DesktopScaleSetting scale (x, 2);
    StandaloneProgram program;
    ASSERT_TRUE (program.started());

    ::Window window = 0;
    ASSERT_TRUE (x.waitFor ([&] { return (window = findShownWindow (x, x.root(), "Ondrel Meter")) != 0; }, 60000));

    // It opened at the editor's size, 1180 x 940 in a window of 1188 x 1004 (JUCE's title bar, the
    // bar telling that the input is muted): 2376 x 2008 at -182, -198. Now the editor is as wide as
    // the screen holds and its smallest height, 820, and the window, its title bar first, at the
    // top-left corner.
    EXPECT_TRUE (x.waitFor ([&] { return screenGeometry (x, window) == juce::Rectangle<int> (0, 0, 2000, 1768); }))
        << screenGeometry (x, window).toString();
    EXPECT_EQ (screenGeometry (x, outermostWindowOf (x, window)), screenGeometry (x, window));

    // The program paints in its own time.
    EXPECT_TRUE (x.waitFor ([&] { return painted (x, window); }));
    writeScreenToGallery (x, "standalone-window-2000x1600-at-2x");
}
} // namespace
