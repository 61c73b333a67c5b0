#pragma once
// The bridge between the page and the host: one message shape each way.
//
// Page -> host, through the script message handler "morvale":
//   window.webkit.messageHandlers.morvale.postMessage(JSON.stringify({id, cmd, args}))
//   id: a number unique per call; cmd: the command name as typed (the program's commands, or
//   plugin commands "plugin:{plugin}|{command}"); args: the argument object ({} when none).
//   A call made with raw bytes instead of an object is sent as {id, cmd, bytes: true}.
// Host -> page, evaluated in the page on the GTK thread:
//   window.__morvale_receive({id, ok: true, value})  or  ({id, ok: false, error: "text"})
//   window.__morvale_event(name, payload)             for the broadcast events
// Exactly one answer per id; answers of asynchronous commands may come after later ones.
//
// The injected script (host/bridge.js) gives the page window.__MORVALE__ = {
// invoke(cmd, args) -> Promise (rejects with the error text), listen(event, cb) -> unlisten
// (cb gets {event, payload}), convertFileSrc(path) -> the asset server's address of a file }.
// Everything here is plain text work; safe from any thread.

#include <string>
#include <string_view>

#include "dispatcher.hpp"
#include "model/json.hpp"
#include "model/result.hpp"

namespace morvale::host {

// The custom scheme the page is served from, and its start address.
inline constexpr std::string_view page_scheme = "morvale";
inline constexpr std::string_view page_origin = "morvale://localhost";

// True for addresses of the app's own page ("morvale://localhost/...").
bool is_app_page(std::string_view uri);

// The script injected at document start; asset_base_url ends with "/".
std::string bridge_script(std::string_view asset_base_url);

struct BridgeMessage {
  json::Value id;
  CommandCall call;
};

// Reads one message of the page; an error text for anything that is not the shape above.
Result<BridgeMessage> parse_bridge_message(std::string_view text);

// The script that delivers an answer or an event to the page.
std::string answer_script(const json::Value& id, const Answer& answer);
std::string event_script(std::string_view event, std::string_view payload_json);

}  // namespace morvale::host
