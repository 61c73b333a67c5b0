// Stand-ins for command bodies that have not landed yet. Each is a weak definition, so the real
// body overrides it as soon as it is linked in; until then the command answers a clear text
// instead of the program failing to link. This library is linked after the core library, so a
// body present in the core is always the one that is used. Delete a stand-in once its body exists.

#include "commands/generate/generate.hpp"

#define MORVALE_PENDING __attribute__((weak))

namespace morvale {

MORVALE_PENDING Result<GenerateResult> generate_combinations(AppHandle&, const AppState&, GenerateConfig) {
  return fail("Command generate_combinations is not available yet");
}
MORVALE_PENDING void wait_for_generation_runs() {}

}  // namespace morvale
