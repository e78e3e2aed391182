// A test suite whose tests need a real X display: one Xvfb for the suite,
// started before its first test and stopped after its last; every test is
// skipped when Xvfb is not installed.
#pragma once

#include <gtest/gtest.h>

#include "platform/xvfb.h"

class CXvfbSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (FindXvfb() == nullptr) return;
    Server = new CXvfb;
    if (!Server->Start()) {
      delete Server;
      Server = nullptr;
    }
  }
  static void TearDownTestSuite() {
    delete Server;
    Server = nullptr;
  }
  void SetUp() override {
    if (FindXvfb() == nullptr) GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_NE(Server, nullptr) << "Xvfb did not start";
  }
  // The suite's server (its display name is Server->Name).
  static inline CXvfb* Server = nullptr;
};
