#pragma once
// A test suite sharing one set of local update servers: started before its
// first test, stopped after its last, and their certificate trusted
// (VKR_CA_BUNDLE) meanwhile. A suite that publishes files of its own does so
// in a SetUpTestSuite that calls this one first.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/common/TempDir.h"
#include "tests/common/UpdateServers.h"

namespace vkr::test {

class UpdateServersSuite : public testing::Test {
protected:
    static void SetUpTestSuite() {
        serverRoot_ = new TempDir;
        servers_ = new UpdateServers(serverRoot_->path());
        setenv("VKR_CA_BUNDLE", servers_->caBundle().c_str(), 1);
    }
    static void TearDownTestSuite() {
        unsetenv("VKR_CA_BUNDLE");
        delete servers_;
        delete serverRoot_;
        servers_ = nullptr;
        serverRoot_ = nullptr;
    }

    static inline TempDir* serverRoot_ = nullptr;
    static inline UpdateServers* servers_ = nullptr;
};

}  // namespace vkr::test
