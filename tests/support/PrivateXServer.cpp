#include "PrivateXServer.h"
#include "ProcessEnvironment.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

// Last: Xlib's macros clash with names in the C++ headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace test_support
{
namespace
{
// Generous: on a loaded machine under a sanitizer starting a server can take seconds. These limits
// only keep a broken set-up from hanging the test run.
constexpr auto startLimit = std::chrono::seconds (60);
constexpr auto stopLimit = std::chrono::seconds (10);

std::string findProgram (const std::string& name)
{
    const char* path = std::getenv ("PATH");
    std::stringstream folders (path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin");

    for (std::string folder; std::getline (folders, folder, ':');)
    {
        const auto candidate = (folder.empty() ? std::string (".") : folder) + "/" + name;

        if (access (candidate.c_str(), X_OK) == 0)
            return candidate;
    }

    return {};
}

std::string contentsOf (const std::string& file)
{
    std::ifstream in (file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

/** Starts program with arguments and the environment plus the given NAME=value entries, its output
    going to logFile. The child ends when this process ends (the test program may be killed or
    crash: its servers must not outlive it). keepOpen is a descriptor the child inherits.
*/
pid_t spawn (const std::string& program, const std::vector<std::string>& arguments,
             const std::vector<std::string>& extraEnvironment, const std::string& logFile, int keepOpen = -1)
{
    std::vector<std::string> argumentStore { program };
    argumentStore.insert (argumentStore.end(), arguments.begin(), arguments.end());
    auto argv = pointersTo (argumentStore);
    auto environmentStore = environmentWith (extraEnvironment);
    auto envp = pointersTo (environmentStore);

    const auto parent = getpid();
    const auto log = open (logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const auto pid = fork();

    if (pid == 0)
    {
        // Only async-signal-safe calls from here to exec.
        prctl (PR_SET_PDEATHSIG, SIGTERM);

        if (getppid() != parent)
            _exit (127);

        if (log >= 0)
        {
            dup2 (log, STDOUT_FILENO);
            dup2 (log, STDERR_FILENO);
        }

        if (keepOpen >= 0)
            fcntl (keepOpen, F_SETFD, 0);

        execve (program.c_str(), argv.data(), envp.data());
        _exit (127);
    }

    if (log >= 0)
        close (log);

    return pid;
}

/** True when the child has ended; it is then reaped and pid becomes -1, so that its number, which
    the system may give to another process, is never signalled.
*/
bool hasExited (pid_t& pid)
{
    if (pid <= 0)
        return true;

    int status = 0;

    if (waitpid (pid, &status, WNOHANG) != pid)
        return false;

    pid = -1;
    return true;
}

void end (pid_t& pid)
{
    if (hasExited (pid))
        return;

    kill (pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + stopLimit;

    while (! hasExited (pid))
    {
        if (std::chrono::steady_clock::now() > deadline)
        {
            kill (pid, SIGKILL);
            waitpid (pid, nullptr, 0);
            pid = -1;
            return;
        }

        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
}

/** Reads Xvfb's display number from the pipe it writes it to once it accepts connections. */
std::string readDisplayNumber (int fd, pid_t& server)
{
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + startLimit;

    while (text.find ('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline)
    {
        pollfd p { fd, POLLIN, 0 };

        if (poll (&p, 1, 100) > 0)
        {
            char buffer[32];
            const auto n = read (fd, buffer, sizeof (buffer));

            if (n <= 0)
                break;

            text.append (buffer, (size_t) n);
        }
        else if (hasExited (server))
        {
            break;
        }
    }

    const auto end = text.find ('\n');
    return end == std::string::npos ? std::string() : text.substr (0, end);
}

/** A window manager announces itself on the root window once it manages the screen. */
bool windowManagerIsRunning (Display* display)
{
    Atom type = None;
    int format = 0;
    unsigned long numItems = 0, bytesAfter = 0;
    unsigned char* data = nullptr;
    const auto check = XInternAtom (display, "_NET_SUPPORTING_WM_CHECK", False);
    const auto found = XGetWindowProperty (display, DefaultRootWindow (display), check, 0, 1, False, XA_WINDOW,
                                           &type, &format, &numItems, &bytesAfter, &data) == Success
                       && data != nullptr && numItems == 1;

    if (data != nullptr)
        XFree (data);

    return found;
}
/** A window manager announces itself before it handles requests, and one that is still starting
    may drop a request to show a window: it is ready once it has shown a window that asked to be
    shown (the window is then viewable, inside the manager's frame). The request is repeated until
    then.
*/
bool windowManagerMapsWindows (Display* display, std::chrono::steady_clock::time_point deadline)
{
    const auto probe = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 10, 10, 0, 0, 0);
    bool viewable = false;

    for (int attempt = 0; ! viewable && std::chrono::steady_clock::now() < deadline; ++attempt)
    {
        if (attempt % 50 == 0)
        {
            XUnmapWindow (display, probe);
            XMapWindow (display, probe);
        }

        XWindowAttributes attributes {};
        viewable = XGetWindowAttributes (display, probe, &attributes) != 0 && attributes.map_state == IsViewable;

        if (! viewable)
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }

    XDestroyWindow (display, probe);
    XSync (display, False);
    return viewable;
}
} // namespace

PrivateXServer::~PrivateXServer()
{
    stop();
}

void PrivateXServer::stop()
{
    end (windowManagerPid);
    end (serverPid);

    if (! scratchFolder.empty())
    {
        std::error_code ignored;
        std::filesystem::remove_all (scratchFolder, ignored);
        scratchFolder.clear();
    }
}

bool PrivateXServer::start (const std::string& windowManager, std::string& error, const std::string& screenSize)
{
    const auto fail = [this, &error] (const std::string& why)
    {
        error = why;
        stop();
        return false;
    };

    const auto xvfb = findProgram ("Xvfb");

    if (xvfb.empty())
        return fail ("Xvfb is not installed (scripts/install-deps.sh installs it)");

    const auto manager = windowManager.empty() ? std::string() : findProgram (windowManager);

    if (! windowManager.empty() && manager.empty())
        return fail (windowManager + " is not installed (scripts/install-deps.sh installs it)");

    char folderTemplate[] = "/tmp/ondrel-xserver-XXXXXX";

    if (mkdtemp (folderTemplate) == nullptr)
        return fail (std::string ("cannot make a temporary folder: ") + std::strerror (errno));

    scratchFolder = folderTemplate;

    int displayPipe[2];

    if (pipe2 (displayPipe, O_CLOEXEC) != 0)
        return fail (std::string ("pipe: ") + std::strerror (errno));

    // -displayfd: the server takes the first free display number and writes it to the pipe once
    // it accepts connections, so parallel test programs never collide.
    serverPid = spawn (xvfb,
                       { "-screen", "0", screenSize + "x24", "-nolisten", "tcp", "-noreset",
                         "-displayfd", std::to_string (displayPipe[1]) },
                       {}, scratchFolder + "/xvfb.log", displayPipe[1]);
    close (displayPipe[1]);
    const auto number = readDisplayNumber (displayPipe[0], serverPid);
    close (displayPipe[0]);

    if (serverPid < 0 || number.empty())
        return fail ("Xvfb did not start: " + contentsOf (scratchFolder + "/xvfb.log"));

    display = ":" + number;

    if (manager.empty())
        return true;

    // Its own configuration and cache folders: the user's settings do not apply, and parallel
    // managers share no files. Without a configuration file it uses the system's default one.
    windowManagerPid = spawn (manager, { "--sm-disable" },
                              { "DISPLAY=" + display, "XDG_CONFIG_HOME=" + scratchFolder, "XDG_CACHE_HOME=" + scratchFolder },
                              scratchFolder + "/wm.log");

    auto* connection = XOpenDisplay (display.c_str());

    if (connection == nullptr)
        return fail ("cannot connect to the private X server " + display);

    const auto deadline = std::chrono::steady_clock::now() + startLimit;
    bool running = false;

    while (! (running = windowManagerIsRunning (connection)) && std::chrono::steady_clock::now() < deadline
           && ! hasExited (windowManagerPid))
        std::this_thread::sleep_for (std::chrono::milliseconds (10));

    if (running)
        running = windowManagerMapsWindows (connection, deadline);

    XCloseDisplay (connection);

    if (! running)
        return fail (windowManager + " did not start: " + contentsOf (scratchFolder + "/wm.log"));

    return true;
}

bool startPrivateXServerIfAsked (int argc, char** argv, PrivateXServer& server)
{
    const std::string option = "--x-server=", screenOption = "--x-screen=";
    std::string screenSize = "1400x1100";

    for (int i = 1; i < argc; ++i)
        if (std::string argument (argv[i]); argument.compare (0, screenOption.size(), screenOption) == 0)
            screenSize = argument.substr (screenOption.size());

    for (int i = 1; i < argc; ++i)
    {
        const std::string argument (argv[i]);

        if (argument.compare (0, option.size(), option) != 0)
            continue;

        std::string error;
        const auto windowManager = argument.substr (option.size());

        if (! server.start (windowManager == "none" ? std::string() : windowManager, error, screenSize))
        {
            std::fprintf (stderr, "Cannot start a private X server with %s: %s\n",
                          argument.substr (option.size()).c_str(), error.c_str());
            return false;
        }

        setenv ("DISPLAY", server.displayName().c_str(), 1);
        return true;
    }

    return true;
}
} // namespace test_support
