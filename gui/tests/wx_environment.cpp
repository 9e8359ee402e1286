/*
 * Registers, before main runs, a global environment that starts the toolkit's base library with a
 * RecordingApp ahead of the tests and shuts it down afterwards; recordingApp() is valid only in
 * between.
 */
#include "wx_environment.h"

#include <gtest/gtest.h>
#include <wx/init.h>

namespace marl::test {
namespace {

class WxEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    wxApp::SetInstance(new RecordingApp);
    int argc = 0;
    ASSERT_TRUE(wxEntryStart(argc, static_cast<wxChar**>(nullptr)));
  }
  void TearDown() override { wxEntryCleanup(); }
};

[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new WxEnvironment);

}  // namespace

RecordingApp& recordingApp() { return *static_cast<RecordingApp*>(wxApp::GetInstance()); }

}  // namespace marl::test
