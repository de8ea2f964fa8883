// Keeps an X server from resetting while SDL opens its display connections.
#ifndef DOVA_XSERVERHOLD_H
#define DOVA_XSERVERHOLD_H

// An X server started without -noreset resets when its last client leaves. SDL 1.2 first
// probes the display with a connection that it closes at once, then opens its own: on a
// server with no other client the probe's close starts a reset that cuts the next connection
// ("Couldn't open X11 display", one start in five or so on Xvfb). A connection held from
// before SDL starts until SDL has its own keeps the server from resetting.
class XServerHold {
public:
    // Connects to $DISPLAY when SDL will use X11 (a display is named, no other video driver is
    // chosen), retrying for up to 3 s while a reset that another client's exit began runs its
    // course. Does nothing where X's libraries are missing (the handheld) or no connection
    // comes.
    XServerHold();
    // Closes the held connection.
    ~XServerHold();
    XServerHold(const XServerHold&) = delete;
    XServerHold& operator=(const XServerHold&) = delete;

    // Whether a connection is held.
    bool holding() const { return connection != nullptr; }

private:
    void* xcb;
    void* connection;
};

#endif
