#pragma once
// Extensions of the suite's project files, each with its dot.

namespace ML {

// Compositing application projects.
inline constexpr char16_t kExtensionSVP[] = u".svp";
inline constexpr char16_t kExtensionSVPX[] = u".svpx";
// Editing application: current projects, older projects, older bins, older storyboards.
inline constexpr char16_t kExtensionDYPROJ[] = u".dyproj";
inline constexpr char16_t kExtensionDYJ[] = u".dyj";
inline constexpr char16_t kExtensionDLB[] = u".dlb";
inline constexpr char16_t kExtensionDSQ[] = u".dsq";
// Edit decision lists.
inline constexpr char16_t kExtensionEDL[] = u".edl";

}  // namespace ML
