/*
 * Takes the toolkit through start, use and stop, and checks the two state flags on both sides. In
 * between, a composed path shows that the creator atom namespace is registered, and a saved change
 * shows that the application's name reaches the history. The whole cycle runs twice, since a stop
 * must leave the toolkit able to start again.
 */
#include <gtest/gtest.h>

#include "Metadata/TXMPDocOps.h"
#include "Metadata/TXMPUtils.h"
#include "Metadata/XMPStartup.h"
#include "Support/XMPTestSupport.h"

namespace {

using OstravinTest::XMPErrorNumber;

TEST(XMPStartup, StartsTheToolkitAndClearsItsFlagsWhenStopped) {
  EXPECT_FALSE(ML::Ostravin::IsXMPCoreInitialized());
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ML::Ostravin::InitializeXMPToolkit(u"Cutter", u"2.5");
    ML::Ostravin::InitializeXMPToolkit(u"Cutter", u"2.5");  // already started: nothing more
    EXPECT_TRUE(ML::Ostravin::IsXMPCoreInitialized());
    EXPECT_TRUE(ML::Ostravin::AreXMPFileHandlersInitialized());
    {
      // This block ends the lives of meta and doc before the toolkit is terminated; their
      // destructors must not run after it.
      std::string path;
      SXMPUtils::ComposeStructFieldPath(ML::kXMP_NS_CreatorAtom, "windowsAtom",
                                        ML::kXMP_NS_CreatorAtom, "extension", &path);
      // The toolkit may have the prefix for another schema already: then it gives another.
      std::string prefix;
      // For a URI already registered, this hands back the prefix in use, colon included.
      SXMPMeta::RegisterNamespace(ML::kXMP_NS_CreatorAtom, "creatorAtom", &prefix);
      EXPECT_EQ(prefix.rfind("creatorAtom", 0), 0u) << prefix;
      EXPECT_EQ(path, prefix + "windowsAtom/" + prefix + "extension");
      // Saves name the application.
      SXMPMeta meta;
      SXMPDocOps doc;
      doc.OpenXMP(&meta, "");
      doc.NoteChange("/metadata");
      doc.PrepareForSave("");
      std::string agent;
      EXPECT_TRUE(meta.GetProperty(XMPSchema::MediaManagement(), "History[1]/stEvt:softwareAgent",
                                   &agent, nullptr));
      EXPECT_EQ(agent, "Velquist Cutter 2.5");
    }
    ML::Ostravin::TerminateXMPToolkit();
    EXPECT_FALSE(ML::Ostravin::IsXMPCoreInitialized());
    EXPECT_FALSE(ML::Ostravin::AreXMPFileHandlersInitialized());
    EXPECT_EQ(XMPErrorNumber([] { SXMPMeta meta; }), XMPToolkit::kErrUnavailable);
    ML::Ostravin::TerminateXMPToolkit();  // a second stop does nothing
  }
}

}  // namespace
