/* Sends raw key events to an X display through XTEST, so that DOSBox sees
 * exactly the keys of a real keyboard (xdotool cannot press Right Shift
 * alone). Each argument is one chord of X keycodes joined by '+': they are
 * pressed in order and released in reverse, e.g. "37+62+33" for
 * Ctrl+RightShift+P under Xvfb's default map. "-d MS" first sets the pause
 * after each event (40 ms unless given); a chord is followed by twice that. */
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static void pause_ms(int ms) { usleep((useconds_t)ms * 1000); }

int main(int argc, char** argv) {
    Display* d = XOpenDisplay(NULL);
    if (!d) {
        fprintf(stderr, "xkeys: cannot open display\n");
        return 2;
    }
    int pause = 40;
    int first = 1;
    if (argc > 2 && strcmp(argv[1], "-d") == 0) {
        pause = atoi(argv[2]);
        first = 3;
    }
    for (int i = first; i < argc; ++i) {
        unsigned codes[8];
        int n = 0;
        char* copy = strdup(argv[i]);
        for (char* t = strtok(copy, "+"); t && n < 8; t = strtok(NULL, "+")) codes[n++] = (unsigned)atoi(t);
        free(copy);
        for (int k = 0; k < n; ++k) {
            XTestFakeKeyEvent(d, codes[k], True, 0);
            XFlush(d);
            pause_ms(pause);
        }
        for (int k = n - 1; k >= 0; --k) {
            XTestFakeKeyEvent(d, codes[k], False, 0);
            XFlush(d);
            pause_ms(pause);
        }
        pause_ms(2 * pause);
    }
    XCloseDisplay(d);
    return 0;
}
