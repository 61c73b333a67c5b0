/*
 * Declares where the onboarding flags file lives and how it is read and saved whole, plus finding
 * a demo clip by bare file name and the private demo output folder.
 */
#pragma once
// First-run flags and demo support.

#include <filesystem>
#include <string>

#include "app.hpp"
#include "model/records.hpp"
#include "model/result.hpp"

namespace morvale {

Result<std::filesystem::path> onboarding_state_path(const AppHandle& app);
OnboardingState read_onboarding_state(const AppHandle& app);  // never an error
Status save_onboarding_state(const AppHandle& app, const OnboardingState& state);
Result<std::string> get_demo_clip_path(const AppHandle& app, const std::string& filename);
Result<std::string> get_temp_output_dir();

}  // namespace morvale
