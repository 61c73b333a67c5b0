#include "host/bridge.hpp"

namespace morvale::host {
namespace {

// The text of host/bridge.js, embedded by the build. Kept small on purpose: it only carries
// calls, answers and events. The page's typed wrappers live in the page (ui/src/platform/).
constexpr std::string_view script_template =
#include "bridge_script.inc"
    ;

// The argument object from its own JSON text; absent or null means none were given.
Result<json::Value> read_args(const json::Value* args) {
  if (args == nullptr || args->is_null()) return json::Value(json::Object{});
  if (!args->is_string()) return fail("the arguments are not JSON text");
  return json::parse(args->as_string(), json::LoneSurrogates::replace);
}

}  // namespace

bool is_app_page(std::string_view uri) {
  return uri.starts_with(page_origin) && uri.size() > page_origin.size() &&
         uri[page_origin.size()] == '/';
}

std::string bridge_script(std::string_view asset_base_url) {
  std::string script(script_template);
  static constexpr std::string_view marker = "@ASSET_BASE@";
  script.replace(script.find(marker), marker.size(), json::string_literal(asset_base_url));
  return script;
}

Result<BridgeMessage> parse_bridge_message(std::string_view text) {
  auto value = json::parse(text, json::LoneSurrogates::replace);
  if (!value) return fail("Malformed bridge message: " + value.error());
  const json::Value* id = value->find("id");
  const json::Value* cmd = value->find("cmd");
  if (id == nullptr || !(id->is_number() || id->is_string()))
    return fail("Malformed bridge message: no id");
  if (cmd == nullptr || !cmd->is_string()) {
    return BridgeMessage{*id, CommandCall{}, "Malformed bridge message: no command name"};
  }
  BridgeMessage message{*id, CommandCall{cmd->as_string()}, std::nullopt};
  const json::Value* bytes = value->find("bytes");
  if (bytes != nullptr && bytes->is_bool() && bytes->as_bool()) {
    message.call.args = std::nullopt;
    return message;
  }
  auto args = read_args(value->find("args"));
  if (!args) {
    message.refusal = "invalid args for command `" + message.call.name + "`: " + args.error();
  } else {
    message.call.args = std::move(*args);
  }
  return message;
}

std::string answer_script(const json::Value& id, const Answer& answer) {
  // JSON text is a valid script literal, so the answer is embedded as it is.
  std::string script = "window.__morvale_receive({\"id\":" + json::to_compact(id);
  script += answer.ok ? ",\"ok\":true,\"value\":" : ",\"ok\":false,\"error\":";
  script += answer.json;
  return script + "});";
}

std::string event_script(std::string_view event, std::string_view payload_json) {
  std::string script = "window.__morvale_event(" + json::string_literal(event) + ",";
  script += payload_json;
  return script + ");";
}

}  // namespace morvale::host
