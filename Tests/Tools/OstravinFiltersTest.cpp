// `ostravin filters` in processes of its own, over copies of the test importer that read
// two movie formats, one still and one audio format.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "Support/TestEnvironment.h"
#include "Support/TestImporterClient.h"
#include "ToolRun.h"

namespace {

namespace fs = std::filesystem;
using OstravinTest::Ostravin;
using OstravinTest::TestImporterClient;
using OstravinTest::ToolRun;

// Both tests use this text, once inside the full listing and once alone. The svp and svpx patterns
// come from none of the scripts below: they join the group line and the extensions but have no
// entry of their own.
const char kMovie[] =
    "movie\n  filter:\n"
    "    Movie Files: *.MVA;*.MVB;*.MVC;*.svp;*.svpx;\n"
    "    Movie A (*.mva): *.MVA\n"
    "    Movie B (*.mvb,*.mvc): *.MVB;*.MVC\n"
    "  extensions: MVA MVB MVC SVP SVPX\n";

class OstravinFilters : public testing::Test {
 protected:
  void SetUp() override {
    const fs::path folder = OstravinTest::MakeTempDir("plugins");
    const fs::path scripts = OstravinTest::MakeTempDir("scripts");
    // Each copy of the plug-in gets its own script, so one process can show several kinds. In the
    // expected listing the formats with flags 8 come under movie, 16 under still and 4 under
    // audio.
    const struct {
      const char* mName;
      const char* mScript;
    } plugins[] = {
        {"TestImporter",
         "format = MOVA\nformat.flags = 8\nformat.name = Movie A\nformat.extensions = mva\n"
         "format = MOVB\nformat.flags = 8\nformat.name = Movie B\nformat.extensions = mvb,mvc\n"},
        {"TestImporterImpt6",
         "format = STIL\nformat.flags = 16\nformat.name = Still\nformat.extensions = stl\n"},
        {"TestImporterImpt8",
         "format = AUDI\nformat.flags = 4\nformat.name = Sound\nformat.extensions = aud\n"},
    };
    for (const auto& plugin : plugins) {
      const std::string name = plugin.mName;
      // Both files of a plug-in are copied under their own base name, which also picks the script
      // setting.
      for (const char* suffix : {".so", ".plugin"})
        fs::copy_file(OstravinTest::PluginDir() / (name + suffix), folder / (name + suffix));
      const fs::path script = scripts / (name + ".txt");
      std::ofstream(script) << plugin.mScript;
      // For TestImporterImpt6 the setting is OSTRAVIN_TESTIMPORTERIMPT6_SCRIPT. It has to be in
      // place before the tool starts, since the tool inherits it.
      setenv(TestImporterClient::EnvName(name, "SCRIPT").c_str(), script.c_str(), 1);
    }
    // Replaces the path set for the whole test process, so the real importers add nothing to the
    // expected text.
    setenv("OSTRAVIN_PLUGIN_PATH", folder.c_str(), 1);
  }
};

TEST_F(OstravinFilters, EachKindShowsItsEntriesAndExtensions) {
  ToolRun run = Ostravin("filters");
  EXPECT_EQ(0, run.status) << run.output;
  // The complete output is compared, so order counts too. Under "all" the entries go by name, with
  // Sound before Still although the still plug-in is listed first, while the group line puts STL
  // before AUD. "All Files" closes the list, and its * leads the extensions.
  EXPECT_EQ(std::string("still\n  filter:\n"
                        "    Still Image Files: *.STL;\n"
                        "    Still (*.stl): *.STL\n"
                        "  extensions: STL\n"
                        "audio\n  filter:\n"
                        "    Audio Files: *.AUD;\n"
                        "    Sound (*.aud): *.AUD\n"
                        "  extensions: AUD\n") +
                kMovie +
                "all\n  filter:\n"
                "    All Supported Media: *.MVA;*.MVB;*.MVC;*.STL;*.AUD;*.svp;*.svpx;\n"
                "    Movie A (*.mva): *.MVA\n"
                "    Movie B (*.mvb,*.mvc): *.MVB;*.MVC\n"
                "    Sound (*.aud): *.AUD\n"
                "    Still (*.stl): *.STL\n"
                "    All Files (*.*): *.*\n"
                "  extensions: * AUD MVA MVB MVC STL SVP SVPX\n",
            run.output);
}

TEST_F(OstravinFilters, OneKindOrAnError) {
  ToolRun movie = Ostravin("filters movie");
  EXPECT_EQ(0, movie.status) << movie.output;
  EXPECT_EQ(kMovie, movie.output);

  ToolRun unknown = Ostravin("filters films");
  EXPECT_EQ(2, unknown.status);
  EXPECT_NE(std::string::npos, unknown.output.find("unknown kind 'films'")) << unknown.output;
  // Both names are valid kinds, but the command takes only one.
  EXPECT_EQ(2, Ostravin("filters still audio").status);
  EXPECT_NE(std::string::npos, Ostravin("--help").output.find("filters [KIND]"));
}

}  // namespace
