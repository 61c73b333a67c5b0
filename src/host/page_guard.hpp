#pragma once
// Keeps the window a desktop program's rather than a browser's. The page holds the user's
// unsaved project, and a reload or any other load of the page throws it away without a word, so
// once the page is shown nothing replaces it: no reload, no history step, no link. The web
// view's own menu (Back, Forward, Stop, Reload, open or save a link or an image) is not offered;
// a text field keeps its editing actions.
//
// Threads: GTK thread only.

#include <webkit2/webkit2.h>

#include <string_view>

namespace morvale::host {

enum class Navigation {
  load,          // the view loads it
  open_outside,  // the system's handler opens it; the view stays as it is
  ignore,        // nothing happens
};

// What becomes of a navigation of the main view to uri: new_window for a request of a new
// window, followed when the user followed a link, page_shown once the app's page has been
// committed to the view.
Navigation judge_navigation(std::string_view uri, bool new_window, bool followed, bool page_shown);

// Connects view's policy, load and menu signals to the rules above. Call once, before the first
// load.
void guard_page(WebKitWebView* view);

}  // namespace morvale::host
