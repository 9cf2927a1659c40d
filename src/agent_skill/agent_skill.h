#pragma once

// The agent skill file "SKILL.md": teaches AI coding agents to work with this library through the
// command line. It is written only into skills folders that the agent tools have already made; what
// is on disk is the only state.

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace vellum_quills::agent_skill {

// Skills folders of the agent tools, relative to the home folder, in the order they are handled.
inline constexpr std::array<std::string_view, 4> SKILL_FOLDERS = {".agents/skills", ".claude/skills", ".codex/skills",
                                                                  ".omp/agent/skills"};

// The skill's Markdown with the placeholders "{{NAME}}", "{{APP}}" and "{{COMMAND}}".
extern const std::string_view SKILL_TEMPLATE;

// "vellum-quills", or "vellum-quills-testing" for the testing build: the skill's folder and name.
[[nodiscard]] std::string_view skill_name(bool testing);
// "vellum-quills", or "vellum-quills Testing" for the testing build: how the text names the app.
[[nodiscard]] std::string_view display_name(bool testing);

// The skill file paths under the skills folders that exist as directories, one per distinct
// folder after following links; each path keeps the folder as written, not resolved.
[[nodiscard]] std::vector<std::filesystem::path> targets(const std::filesystem::path& home, bool testing);

// The skill text naming the command line for this executable and library.
[[nodiscard]] std::string render(const std::filesystem::path& executable, const std::filesystem::path& library,
                                 bool testing);

// Writes `content` as the whole file, creating its missing folders; a symbolic link is written through
// to the file it names, and refused, left as it is, when it cannot be followed. Fails with
// "Could not write {path}: {reason}".
[[nodiscard]] Result<void> write(const std::filesystem::path& file, std::string_view content);

// Writes the skill into every skills folder that exists and answers the files written. Stops at the
// first failing write; fails too when no skills folder exists.
[[nodiscard]] Result<std::vector<std::filesystem::path>> install(
    const std::filesystem::path& home, const std::filesystem::path& executable, const std::filesystem::path& library,
    bool testing);

// Rewrites installed skill files whose text is out of date; never creates one. A failed rewrite
// does not stop the others; the failures are answered in the order the files were handled.
[[nodiscard]] std::vector<Error> refresh(const std::filesystem::path& home, const std::filesystem::path& executable,
                                         const std::filesystem::path& library, bool testing);

}  // namespace vellum_quills::agent_skill
