#pragma once
// Keeps a pointer press behind the key presses typed before it.
//
// The web view hands key presses to the page one at a time, each once the page has handled the
// one before, while pointer events go on at once. So when the page is slow (a loaded machine,
// software rendering), a click right after typing reaches the page before the last keys: the
// click moves the focus and those keys land on the clicked control, where they are lost (and a
// space presses a button). A press that comes while keys are still on their way is therefore
// held back, with the pointer events after it, until the page has seen every key typed before
// it; then they are delivered in their order.
//
// Threads: GTK thread only.

#include <webkit2/webkit2.h>

namespace morvale::host {

// Watches view's key and pointer events and adds the page-side key counter to content (in a
// script world of its own, so the page can neither see nor disturb it). Call once, before the
// view loads its page; everything it sets up ends with the view.
void keep_pointer_behind_keys(WebKitWebView* view, WebKitUserContentManager* content);

}  // namespace morvale::host
