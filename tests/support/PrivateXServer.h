#pragma once

#include <string>
#include <sys/types.h>

namespace test_support
{
/** An X server of the test program's own (Xvfb on a free display number), optionally with a window
    manager running on it, so that tests which need one get a fresh one whatever else runs beside
    them. Both processes end with this object, or with the test program if it dies first.
*/
class PrivateXServer
{
public:
    PrivateXServer() = default;
    ~PrivateXServer();

    /** Starts the server with a screen of screenSize ("WIDTHxHEIGHT" pixels) and, unless
        windowManager is empty, that window manager ("openbox" is the one known here), then waits
        until both are ready. On failure returns false with a reason.
    */
    bool start (const std::string& windowManager, std::string& error, const std::string& screenSize);

    /** ":N", the value for DISPLAY. */
    const std::string& displayName() const { return display; }

private:
    void stop();

    pid_t serverPid = -1, windowManagerPid = -1;
    std::string display, scratchFolder;

    PrivateXServer (const PrivateXServer&) = delete;
    PrivateXServer& operator= (const PrivateXServer&) = delete;
};

/** Handles the test programs' option --x-server=openbox (or =none, for no window manager): when
    argv holds it, starts a private X server with that window manager and points DISPLAY at it. Returns false (with a message on
    stderr) when the server cannot be started; true when there was nothing to do or it runs.
    With it, --x-screen=WIDTHxHEIGHT sets the size of the server's screen.
*/
bool startPrivateXServerIfAsked (int argc, char** argv, PrivateXServer& server);
} // namespace test_support
