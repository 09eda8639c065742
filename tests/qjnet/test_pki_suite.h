// A test suite whose tests share one set of throw-away certificates.
#pragma once

#include <gtest/gtest.h>

#include "test_pki.h"

// A test suite whose tests share one set of certificates, made once for the suite.
class Test_PKI_Suite : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { pki_ = new Test_PKI; }
    static void TearDownTestSuite()
    {
        delete pki_;
        pki_ = nullptr;
    }

    static inline Test_PKI* pki_ = nullptr;
};
