#pragma once
// Hands the user's input to the page in the order it was done.
//
// The web view feeds the page two streams that do not wait for each other: key events, each
// sent once the page has handled the one before, and pointer events, sent at once. So when the
// page is slow (a loaded machine, software rendering), a click right after typing reaches the
// page before the last keys, moves the focus, and those keys land on the clicked control; keys
// typed right after a click can likewise reach the page before the click and land in the field
// that had the focus.
//
// Every key, button, motion, scroll, crossing and touch event of the window therefore passes one
// queue: an event goes to the view only once the page has finished with the one before it. The
// page's answer is a mark, an empty script run in a script world of its own right after each
// event; the page runs it once it has handled that event, whatever the event was (a modifier, a
// repeat, a key no page script sees), so nothing is counted and nothing can stall the queue. An
// idle page answers at once; a page that has not answered for 5 seconds is taken as hung, and the
// queue lets everything through until it answers again.
//
// Threads: GTK thread only.

#include <webkit2/webkit2.h>

namespace morvale::host {

// Puts the queue in front of view's window: GDK's events for view's toplevel pass it, every
// other window's events go on as before. Call once, for the one main view; it ends with the view
// and gives GDK's events back to GTK.
void keep_input_in_order(WebKitWebView* view);

}  // namespace morvale::host
