#pragma once

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace dunmoor::testing
{

/**
    A display of the test program's own with a window manager on it: a virtual X server on a free
    display number and openbox, started before the framework opens its display (DISPLAY is set to
    it) and stopped when this ends. A window manager shows, places and activates windows some time
    after the program asks, as desktops do; a bare virtual display does all that at once, and
    the tests of the other programs share one. Both programs end with the test program, also when
    it crashes. Create it before the framework starts and let it go after the framework has ended.
*/
class WindowManagerDisplay
{
public:
    WindowManagerDisplay()
    {
        int numberPipe[2];

        if (pipe (numberPipe) != 0)
        {
            error = "no pipe for the display number";
            return;
        }

        // The server writes the number of the free display it took to the descriptor. It never
        // resets: a reset, when its last client leaves, closes the connections it has just taken.
        server = start ({ "Xvfb", "-displayfd", std::to_string (numberPipe[1]), "-screen", "0", "1600x1000x24", "-nolisten", "tcp", "-noreset" },
                        numberPipe[1]);
        close (numberPipe[1]);
        const auto number = readLine (numberPipe[0], 60000);
        close (numberPipe[0]);

        if (number.empty())
        {
            error = "the virtual X server (Xvfb) did not start";
            return;
        }

        displayName = ":" + number;
        setenv ("DISPLAY", displayName.c_str(), 1);

        // A new server can turn away the first client that comes at once; openbox then ends.
        for (int attempt = 0; attempt < 5; ++attempt)
        {
            manager = start ({ "openbox" }, -1);

            if (waitForWindowManager (60000))
            {
                running() = this;
                return;
            }

            stop (manager);
            manager = -1;
        }

        error = "the window manager (openbox) did not start on " + displayName;
    }

    ~WindowManagerDisplay()
    {
        if (running() == this)
            running() = nullptr;

        resume();
        stop (manager);
        stop (server);
    }

    bool isReady() const { return error.empty(); }
    const std::string& getError() const { return error; }

    /** The display the test program runs on; null before it is ready and after it ends. */
    static WindowManagerDisplay*& running()
    {
        static WindowManagerDisplay* display = nullptr;
        return display;
    }

    /** Holds the window manager still (and lets it go on): what the program asks of it meanwhile,
        showing and activating a new window among it, waits, as with a window manager that is slow
        to get to it. */
    void pause() { sendToManager (SIGSTOP); }
    void resume() { sendToManager (SIGCONT); }

private:
    void sendToManager (int number) const
    {
        if (manager > 0)
            kill (manager, number);
    }

    static pid_t start (const std::vector<std::string>& arguments, int inheritedDescriptor)
    {
        std::vector<char*> argv;
        for (const auto& argument : arguments)
            argv.push_back (const_cast<char*> (argument.c_str()));
        argv.push_back (nullptr);

        const auto pid = fork();

        if (pid == 0)
        {
            prctl (PR_SET_PDEATHSIG, SIGTERM);
            const auto quiet = open ("/dev/null", O_RDWR);

            for (int descriptor : { 0, 1, 2 })
                if (descriptor != inheritedDescriptor)
                    dup2 (quiet, descriptor);

            execvp (argv[0], argv.data());
            _exit (127);
        }

        return pid;
    }

    static void stop (pid_t pid)
    {
        // The server removes its lock and socket when asked to end.
        if (pid <= 0)
            return;

        kill (pid, SIGTERM);
        int status = 0;
        waitpid (pid, &status, 0);
    }

    static std::string readLine (int descriptor, int timeoutMilliseconds)
    {
        std::string line;
        pollfd readable { descriptor, POLLIN, 0 };

        while (poll (&readable, 1, timeoutMilliseconds) > 0)
        {
            char c = 0;

            if (read (descriptor, &c, 1) != 1 || c == '\n')
                break;

            line += c;
        }

        return line;
    }

    /** Until openbox has announced itself on the root window (the framework's Xlib, looked up
        as the framework looks it up). */
    bool waitForWindowManager (int timeoutMilliseconds)
    {
        using Display = struct _XDisplay;
        auto* library = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_GLOBAL);

        if (library == nullptr)
            return false;

        const auto openDisplay = reinterpret_cast<Display* (*) (const char*)> (dlsym (library, "XOpenDisplay"));
        const auto closeDisplay = reinterpret_cast<int (*) (Display*)> (dlsym (library, "XCloseDisplay"));
        const auto rootWindow = reinterpret_cast<unsigned long (*) (Display*)> (dlsym (library, "XDefaultRootWindow"));
        const auto internAtom = reinterpret_cast<unsigned long (*) (Display*, const char*, int)> (dlsym (library, "XInternAtom"));
        const auto getProperty = reinterpret_cast<int (*) (Display*, unsigned long, unsigned long, long, long, int, unsigned long,
                                                           unsigned long*, int*, unsigned long*, unsigned long*, unsigned char**)> (dlsym (library, "XGetWindowProperty"));
        const auto freeData = reinterpret_cast<int (*) (void*)> (dlsym (library, "XFree"));

        if (openDisplay == nullptr || closeDisplay == nullptr || rootWindow == nullptr || internAtom == nullptr || getProperty == nullptr || freeData == nullptr)
            return false;

        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMilliseconds);

        while (std::chrono::steady_clock::now() < deadline)
        {
            if (auto* display = openDisplay (displayName.c_str()))
            {
                constexpr unsigned long windowType = 33; // XA_WINDOW
                unsigned long type = 0, count = 0, remaining = 0;
                int format = 0;
                unsigned char* data = nullptr;
                const auto check = internAtom (display, "_NET_SUPPORTING_WM_CHECK", 0);
                const auto found = getProperty (display, rootWindow (display), check, 0, 1, 0, windowType, &type, &format, &count, &remaining, &data) == 0
                                && count == 1;

                if (data != nullptr)
                    freeData (data);

                closeDisplay (display);

                if (found)
                    return true;
            }

            if (int status = 0; waitpid (manager, &status, WNOHANG) == manager)
            {
                manager = -1;
                return false;
            }

            std::this_thread::sleep_for (std::chrono::milliseconds (50));
        }

        return false;
    }

    pid_t server = -1;
    pid_t manager = -1;
    std::string displayName;
    std::string error;
};

/** While it lives, the window manager of the test program's display is held still. */
class SlowWindowManager
{
public:
    SlowWindowManager()
    {
        if (auto* display = WindowManagerDisplay::running())
            display->pause();
    }

    ~SlowWindowManager()
    {
        if (auto* display = WindowManagerDisplay::running())
            display->resume();
    }

    SlowWindowManager (const SlowWindowManager&) = delete;
    SlowWindowManager& operator= (const SlowWindowManager&) = delete;
};

} // namespace dunmoor::testing
