#pragma once
// The bridge between the page and the host: one message shape each way.
//
// Page -> host, through the script message handler "morvale":
//   window.webkit.messageHandlers.morvale.postMessage(JSON.stringify({id, cmd, args}))
//   id: a number unique per call; cmd: the command name as typed (the program's commands, or
//   plugin commands "plugin:{plugin}|{command}"); args: the argument object as JSON text of
//   its own (JSON.stringify of it; "{}" when none), so that arguments the host cannot read
//   (nested too deep, say) still leave an envelope it can read and answer.
//   A call made with raw bytes instead of an object is sent as {id, cmd, bytes: true}.
//   A lone surrogate that JSON.stringify escaped ("\ud800") reads as U+FFFD.
// Host -> page, evaluated in the page on the GTK thread:
//   window.__morvale_receive({id, ok: true, value})  or  ({id, ok: false, error: "text"})
//   window.__morvale_event(name, payload)             for the broadcast events
// Exactly one answer per id; answers of asynchronous commands may come after later ones.
//
// The injected script (host/bridge.js) gives the page window.__MORVALE__ = {
// invoke(cmd, args) -> Promise (rejects with the error text), listen(event, cb) -> unlisten
// (cb gets {event, payload}), convertFileSrc(path) -> the asset server's address of a file }.
// Everything here is plain text work; safe from any thread.

#include <optional>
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
  // Set when the message names a call that cannot be run as sent (no command name, arguments
  // that do not read): the call is answered with this error text instead of being run.
  std::optional<std::string> refusal;
};

// Reads one message of the page. Fails (with the text to log) only when there is no id to
// answer; every message with an id yields a call or a refusal, so every call gets its answer.
Result<BridgeMessage> parse_bridge_message(std::string_view text);

// The script that delivers an answer or an event to the page.
std::string answer_script(const json::Value& id, const Answer& answer);
std::string event_script(std::string_view event, std::string_view payload_json);

}  // namespace morvale::host
